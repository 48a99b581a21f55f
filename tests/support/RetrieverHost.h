#pragma once
// A test host whose URL reads go through the application's retriever, for tests
// that serve their photos from a LocalHttpServer. Link LumiskShell.
#include "shell/URLResourceRetriever.h"
#include "support/TestHost.h"

#include <ostream>

class RetrieverHost : public TestHost {
public:
    QByteArray synchronousDataFetch(const QUrl& url) override {
        return retriever.synchronousDataFetch(url);
    }
    QByteArray cancellableDataFetch(const QUrl& url, const std::atomic<bool>& cancelled) override {
        return retriever.synchronousDataFetch(url, cancelled);
    }
    void asynchronousImageFetchDataTagCompletionDelegate(
        const QUrl& url, int32_t tag,
        std::shared_ptr<URLImageRetrievalDelegate> delegate) override {
        retriever.asynchronousImageFetchDataTagCompletionDelegate(url, tag, std::move(delegate));
    }
    URLResourceRetriever retriever;
};

// What the retriever still holds, as a failed check shows it.
inline void PrintTo(const URLResourceRetriever::Backlog& backlog, std::ostream* os) {
    *os << backlog.running << " running, " << backlog.waiting << " waiting";
}
