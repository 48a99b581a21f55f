#pragma once

#include "platform/foundation/FileAccess.h"
#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class Image;
class QIODevice;
namespace PixelFreeBytes {
struct Read;
} // namespace PixelFreeBytes
namespace DecodeLimit {
struct Verdict;
enum class Decoder;
} // namespace DecodeLimit

// The one way from the bytes of a picture file to its pixels, whether they
// came from a file, a drop, a paste, an address or a template. The bytes are
// judged before any decoder sees them (see DecodeLimit: formats a photo comes
// in, told by their contents, claiming no more than their coding can hold),
// only the decoder of their format runs, and only for the kinds of the format
// it decodes right (others go to a decoder of ours or to the format's own
// library, DecoderLibrary), every decode is held to one allocation ceiling,
// and a decode that runs past its time stops. A picture that is not read is
// logged once, as "<name>: picture not decoded: <why>"; damage read past as
// other readers read past it, once however often the picture is decoded, as
// "<name>: picture read past damage: <what>".
class LUMISK_PLATFORM_EXPORT PictureReader {
public:
    // `name` says where the bytes came from: a path, an address, "the
    // thumbnail of <template>". A refusal at the door is logged unless
    // `logsRefusal` is false (an embedded thumbnail's: its picture stands in
    // for it, and speaks for the file).
    PictureReader(QString name, QByteArray bytes, bool logsRefusal = true);
    ~PictureReader();
    // The picture in the file at `path`, whose every byte is read once: a
    // JPEG's segments up to its first scan now, the scan as it is decoded; a
    // large TIFF in strips or tiles but for them now, each as it is decoded
    // (PixelFreeBytes); any other format whole, now. Null when the
    // path is empty; refused, saying why, when it names no regular file, one
    // larger than any picture decoded, or one that cannot be read.
    static std::unique_ptr<PictureReader>
    ofFile(const QString& path, FileAccess::Seen seen = FileAccess::Seen::nothing());

    // What the door tells of the picture in a file, before its pixels are read.
    struct Header {
        // Why it would not be read, as logged; empty when it would be.
        QString refusal;
        // The picture's size as stored, when it would be read.
        QSize size;
        // Its EXIF orientation (see ExifOrientation).
        int orientation = 1;
    };
    // The same judgement of the file at `path` as ofFile's, reading no more
    // of it than judging it and its orientation takes: of a JPEG its segments
    // up to its first scan, of any other format but GIF its structure without
    // its pixel data (PixelFreeBytes::forTheDoor); of a GIF, and of a TIFF or
    // PNG whose structure runs past its end, every byte. Nothing when the
    // path is empty.
    static std::optional<Header> headerOfFile(const QString& path,
                                              FileAccess::Seen seen = FileAccess::Seen::nothing());

    const QString& name() const { return _name; }
    // The bytes judged, which hold the picture's metadata: all of them, of a
    // JPEG file its segments up to its first scan, or of a large TIFF all but
    // its strips or tiles, whose bytes read as zeros.
    const QByteArray& bytes() const { return _bytes; }
    // Whether the bytes may be decoded; when not, why was logged.
    bool isReadable() const { return _refusal.isEmpty(); }
    const QString& refusal() const { return _refusal; }
    // "jpeg", "png", "tiff", "gif", "bmp", "tga" or "webp"; empty when refused.
    const QByteArray& format() const { return _format; }
    // The picture's size as stored, told by its header.
    QSize size() const { return _size; }
    // The format of the pixels its decoder makes, told by its header.
    QImage::Format pixelFormat() const;
    // What decoding the whole picture holds at once, at most: the picture,
    // the file's bytes where they are held whole, and its decoder's buffers
    // (see DecodeLimit::Verdict). A decode waits for room for what it holds
    // in the memory budget of its job, or of the work of no job
    // (RecycledPixels::Budget::Reservation).
    qint64 decodeBytes() const { return _decodeBytes; }
    // What a decode at the size wanted holds at once, at most, beyond the
    // pixels of that size and format handed over to decode into (where its
    // decoder decodes into them).
    qint64 readBytes(QSize wanted, QSize intoSize = QSize(),
                     QImage::Format intoFormat = QImage::Format_Invalid) const;

    struct Request {
        // The size wanted; the picture's own when invalid. A JPEG is decoded
        // at the smallest of its coding's scales that covers it.
        QSize size;
        // Pixels to decode into when the decoder makes pixels of their size
        // and format. Held by nobody else, or the decoder copies them first.
        QImage into;
        // The decoder's quality, 0 to 100; -1 for its own choice.
        int quality = -1;
        // Turned and mirrored as the file's orientation says.
        bool upright = false;
        // Where why goes, besides the log, when no pixels come.
        QString* failure = nullptr;
    };
    // The pixels; null, with a line logged that names the bytes, when they
    // are refused or the decode fails or runs past its time. Null, saying
    // nothing, when the job the decode's thread works for is cancelled: it
    // stops within a few rows.
    QImage read(Request request) const;
    QImage read() const { return read(Request{}); }
    // The whole picture as the page model keeps pictures read from files: at
    // one point per pixel whatever resolution the file records, flipped, with
    // the file's profile; null when not read.
    Image image() const;

    // Logs that the picture `name` names is not read, and why, as the reader
    // logs its own refusals; for those found past the reader.
    static void logRefusal(const QString& name, const QString& why);

    // The formats read: their lower-case file extensions, MIME types and
    // four-character type codes ("JPEG").
    static QStringList fileExtensions();
    static QList<QByteArray> mimeTypes();
    static QStringList typeCodes();
    // The type code of a format read, by its name ("jpeg"); empty for another.
    static QString typeCodeOf(const QByteArray& format);
    // The file extensions of the format read whose type code that is.
    static QStringList fileExtensionsOfTypeCode(const QString& typeCode);

    // Replaces the time a decode may take (this long and this long again per
    // million pixels), for tests of what a decode past its time does; zero
    // restores it.
    static void setTimeBudgetForTesting(std::chrono::milliseconds base,
                                        std::chrono::milliseconds perMegapixel);

private:
    // ofFile, or, for the door alone, the reader of headerOfFile, which is
    // never handed out: the pixels of its bytes are not the file's.
    static std::unique_ptr<PictureReader> fromFile(const QString& path, FileAccess::Seen seen,
                                                   bool forTheDoor);
    PictureReader(QString name, QByteArray start,
                  std::shared_ptr<const FileAccess::RegularFileReader> file, qint64 fileSize,
                  const DecodeLimit::Verdict& verdict);
    PictureReader(QString name, PixelFreeBytes::Read read,
                  std::shared_ptr<const FileAccess::RegularFileReader> file);
    // The file's bytes from its start that are at hand for its decoders;
    // those past them are read from the file as they are asked for.
    const QByteArray& atHand() const;
    void judge(const DecodeLimit::Verdict& verdict, bool logsRefusal = true);
    // Logs why, and hands it to `to` when given.
    void fail(const QString& why, QString* to = nullptr) const;
    // Whether a decode at that size makes a smaller picture than the stored.
    bool isSmaller(QSize wanted) const;
    // What decodes the bytes at that size: a smaller picture whose decoder
    // makes it as the rows come, never whole, may be another than the whole
    // picture's.
    DecodeLimit::Decoder decoderFor(QSize wanted) const;
    // The picture such a decoder makes, at the size wanted.
    class Output;
    // The pixels a decoder other than Qt's makes of the file's bytes, which
    // `file` reads, as stored; null with why on failure, or once the decode
    // is to stop.
    QImage readOwn(DecodeLimit::Decoder decoder, QSize wanted, QIODevice& file,
                   const QByteArray& bytes, Output& out, QString& why) const;

    QString _name;
    // What _bytes lie in when they are the file's but for its pixel data.
    std::shared_ptr<const void> _memory;
    QByteArray _bytes;
    // The bytes of pixel data left out of _bytes, read from the file.
    qint64 _pixelsLeftOut = 0;
    // A file whose bytes past _bytes are read as the decoder asks for them.
    std::shared_ptr<const FileAccess::RegularFileReader> _file;
    qint64 _fileSize = 0;
    QByteArray _format;
    DecodeLimit::Decoder _decoder{};
    QString _refusal;
    QSize _size;
    qint64 _decodeBytes = 0;
    qint64 _smallerDecodeBytes = -1;
    // A CMYK JPEG's embedded profile, and why it is left out when it is.
    QByteArray _cmykProfile;
    QString _cmykProfileFault;
};
