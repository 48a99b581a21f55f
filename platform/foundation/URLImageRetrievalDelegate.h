#pragma once

#include <QByteArray>
#include <cstdint>

// Receives the result of an asynchronous URL fetch, on the main thread.
class URLImageRetrievalDelegate {
public:
    virtual ~URLImageRetrievalDelegate() = default;
    // The fetched bytes, null when the fetch failed; `tag` is the one the fetch was
    // started with.
    virtual void imageRetrievedDataTag(const QByteArray& data, int32_t tag) = 0;
    // The same bytes and tag as soon as the fetch has them, on the fetch's own
    // thread and before imageRetrievedDataTag: for one who waits for them on
    // another thread, or on the main thread itself, which the delivery would
    // wait for.
    virtual void imageArrivedDataTag(const QByteArray& /*data*/, int32_t /*tag*/) {}
    // Whether both tell the same receiver; the retriever merges equal requests
    // by it. A delegate that stands in for another object compares that object.
    virtual bool isEqualToDelegate(const URLImageRetrievalDelegate& other) const {
        return this == &other;
    }
};
