#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class QIODevice;

// A zlib stream that lies in a file, inflated as its bytes are asked for: a
// deflated strip larger than any picture is worth holding is read through a
// small window of its bytes, never whole.
class InflatedStrip {
public:
    InflatedStrip();
    ~InflatedStrip();
    InflatedStrip(const InflatedStrip&) = delete;
    InflatedStrip& operator=(const InflatedStrip&) = delete;

    // Starts again at the stream of `bytes` bytes from `offset` of the device.
    void begin(QIODevice* device, quint64 offset, quint64 bytes);
    // The next `count` bytes inflated into `into`; false, with why, when the
    // stream cannot be read, is damaged or ends before them.
    bool read(uchar* into, size_t count, QString& error);

private:
    struct Stream;
    std::unique_ptr<Stream> _stream;
    QIODevice* _device = nullptr;
    quint64 _at = 0;
    quint64 _left = 0;
    std::vector<uchar> _input;
};
