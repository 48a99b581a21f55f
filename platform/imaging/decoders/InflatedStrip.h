#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class QIODevice;

// A zlib stream that lies in a file or in bytes at hand, inflated as its
// bytes are asked for: a deflated strip in a file is read through a small
// window of its bytes, never whole. Its checksum is not looked at (a reader
// that stops at its last row seldom reaches it), nor reckoned.
class InflatedStrip {
public:
    InflatedStrip();
    ~InflatedStrip();
    InflatedStrip(const InflatedStrip&) = delete;
    InflatedStrip& operator=(const InflatedStrip&) = delete;

    // Starts again at the stream of `bytes` bytes from `offset` of the device.
    void begin(QIODevice* device, quint64 offset, quint64 bytes);
    // Starts again at the stream of the bytes, which must outlive the reading.
    void begin(QByteArrayView bytes);
    // The next `count` bytes inflated into `into`; false, with why, when the
    // stream cannot be read, is damaged or ends before them.
    bool read(uchar* into, size_t count, QString& error);

private:
    struct Stream;
    std::unique_ptr<Stream> _stream;
    QIODevice* _device = nullptr;
    QByteArrayView _atHand;
    quint64 _at = 0;
    quint64 _left = 0;
    std::vector<uchar> _input;
};
