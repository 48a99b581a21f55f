#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// Where an archive goes as it is made, for a caller that writes it out: its
// large data values arrive as they are encoded, without being gathered in
// memory first.
class ArchiveSink {
public:
    virtual ~ArchiveSink() = default;

    // The next bytes of the archive; they are valid during the call only.
    virtual void append(QByteArrayView bytes) = 0;
    // Writes `bytes` over bytes appended before, `offset` bytes after the
    // first: a length that is known only once what it measures is written.
    virtual void patch(qint64 offset, QByteArrayView bytes) = 0;
};
