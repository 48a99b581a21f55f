#pragma once
// A test host whose URL reads go through the application's retriever, for tests
// that serve their photos from a LocalHttpServer. Link LumiskShell.
#include "shell/URLResourceRetriever.h"
#include "support/TestHost.h"

#include <QList>
#include <QUrl>
#include <mutex>
#include <ostream>
#include <utility>

class RetrieverHost : public TestHost {
public:
    QByteArray synchronousDataFetch(const QUrl& url) override {
        return retriever.synchronousDataFetch(url);
    }
    void asynchronousImageFetchDataTagCompletionDelegate(
        const QUrl& url, int32_t tag,
        std::shared_ptr<URLImageRetrievalDelegate> delegate) override {
        {
            std::lock_guard lock(_askedLock);
            _asked.append({url, tag});
        }
        retriever.asynchronousImageFetchDataTagCompletionDelegate(url, tag, std::move(delegate));
    }
    // The asynchronous fetches asked for, with their tags, in order; from any thread.
    QList<std::pair<QUrl, int32_t>> asked() const {
        std::lock_guard lock(_askedLock);
        return _asked;
    }
    URLResourceRetriever retriever;

private:
    mutable std::mutex _askedLock;
    QList<std::pair<QUrl, int32_t>> _asked;
};

// What the retriever still holds, as a failed check shows it.
inline void PrintTo(const URLResourceRetriever::Backlog& backlog, std::ostream* os) {
    *os << backlog.running << " running, " << backlog.waiting << " waiting";
}
