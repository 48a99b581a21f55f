/*
 * Runs one libcurl transfer on the calling thread, driven through a multi handle so that the
 * cancel flags are looked at every 50 ms even while the server is silent. A stack Transfer record
 * is shared with libcurl's write and progress callbacks. It bounds the body, counts its buffer
 * against an optional shared byte budget and gives that count back when destroyed. get, post and
 * download differ only in the request body and in whether bytes go to memory or to a new file.
 * perform sets every option and turns the curl code into a Result.
 */
#include "platform/system/URLFetch.h"

#include "platform/system/CurlLibrary.h"

#include <QFile>
#include <algorithm>

namespace {

constexpr char kUserAgent[] = "Lumisk/1.0";
// A server may not send us to a local file.
constexpr char kRedirectProtocols[] = "http,https";

// Each Transfer lives on its caller's stack for the whole transfer, and libcurl's callbacks
// receive its address.
struct Transfer {
    QByteArray data;
    // Set for a download: the body goes there instead of into `data`.
    QFile* file = nullptr;
    int64_t written = 0;
    const URLFetch::ReceivedHandler* received = nullptr;
    int64_t maxBytes = 0;
    std::atomic<int64_t>* sharedBytes = nullptr;
    int64_t maxSharedBytes = 0;
    // What this transfer has added to the shared count: its buffer's capacity.
    int64_t reserved = 0;
    const std::atomic<bool>* cancelled = nullptr;
    const std::atomic<bool>* alsoCancelled = nullptr;
    bool isCancelled() const {
        return (cancelled && cancelled->load()) || (alsoCancelled && alsoCancelled->load());
    }
    // Destruction returns everything this transfer counted, so the shared count falls back as soon
    // as get, post or download returns.
    ~Transfer() {
        if (sharedBytes)
            sharedBytes->fetch_sub(reserved);
    }

    // Makes room for `needed` bytes in all, growing the buffer by doubling but
    // never past the bound, and counting the growth in the shared count.
    bool reserve(int64_t needed) {
        const int64_t capacity = data.capacity();
        if (needed <= capacity)
            return true;
        // Only growth past what is already counted is added to the shared count. For example, with
        // capacity 1000, needed 1500 and maxBytes 10000, the buffer grows to 2000, and 2000 minus
        // reserved is added.
        const int64_t grown = std::min(maxBytes, std::max(needed, 2 * capacity));
        const int64_t more = grown - reserved;
        if (sharedBytes && more > 0) {
            // The add comes before the check so that concurrent transfers see each other's claims;
            // an overflow is taken back. For example, with 90 held, a maximum of 100 and 20 more,
            // the total would be 110, so the 20 is undone and the write fails.
            if (sharedBytes->fetch_add(more) + more > maxSharedBytes) {
                sharedBytes->fetch_sub(more);
                return false;
            }
            reserved += more;
        }
        data.reserve(qsizetype(grown));
        return true;
    }
};

size_t writeBody(char* ptr, size_t size, size_t count, void* userdata) {
    auto* transfer = static_cast<Transfer*>(userdata);
    const size_t n = size * count;
    // A download counts its bytes in written, while a memory body counts them by the buffer's
    // size.
    const int64_t had = transfer->file ? transfer->written : int64_t(transfer->data.size());
    // For example, with maxBytes 100, 90 bytes held and a piece of 20, the total is 110, so the
    // piece is refused.
    if (had + int64_t(n) > transfer->maxBytes)
        return 0; // makes curl fail the transfer
    if (transfer->file) {
        // A short write to the file also aborts the transfer.
        if (transfer->file->write(ptr, qint64(n)) != qint64(n))
            return 0;
        transfer->written += int64_t(n);
    } else {
        if (!transfer->reserve(had + int64_t(n)))
            return 0;
        transfer->data.append(ptr, qsizetype(n));
    }
    // The handler is told only after the bytes are stored. get and post leave received null.
    if (transfer->received && *transfer->received)
        (*transfer->received)(int64_t(n));
    return n;
}

int progress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(userdata);
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK.
    return transfer->isCancelled() ? 1 : 0;
}

struct Request {
    const QByteArray* postBody = nullptr;
    QByteArray contentType;
};

// How long the transfer waits on a silent server before it looks at its
// cancel again; libcurl's own loop looks only about once a second then.
constexpr int kCancelPollMs = 50;

// When no multi handle can be made, this falls back to easy_perform, where a cancel is noticed
// only through the progress callback.
CURLcode runTransfer(const CurlLibrary* lib, CURL* curl, const Transfer& transfer) {
    CURLM* multi = lib->multi_init();
    if (!multi)
        return lib->easy_perform(curl);
    lib->multi_add_handle(multi, curl);
    CURLcode code = CURLE_OK;
    int running = 1;
    while (running) {
        // Any failure of the multi interface is reported as CURLE_OUT_OF_MEMORY.
        if (lib->multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (!running)
            break;
        if (transfer.isCancelled()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // The poll waits at most kCancelPollMs for activity before the loop checks the cancel
        // flags again.
        lib->multi_poll(multi, nullptr, 0, kCancelPollMs, nullptr);
    }
    // The easy handle's own result is read from its DONE message only once the transfer has
    // finished; otherwise the code set in the loop stands.
    if (!running) {
        int queued = 0;
        while (const CURLMsg* message = lib->multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                code = message->data.result;
    }
    // The handle is taken out of the multi before that is cleaned up; perform cleans up the easy
    // handle itself.
    lib->multi_remove_handle(multi, curl);
    lib->multi_cleanup(multi);
    return code;
}

URLFetch::Result perform(const QUrl& url, const URLFetch::Options& options,
                         const std::atomic<bool>* cancelled, const Request& request,
                         Transfer& transfer) {
    URLFetch::Result result;
    if (!url.isValid()) {
        result.error = QStringLiteral("invalid address");
        return result;
    }
    // A request cancelled beforehand fails before libcurl is loaded or a handle is made.
    if ((cancelled && cancelled->load()) ||
        (options.alsoCancelled && options.alsoCancelled->load())) {
        result.error = QStringLiteral("cancelled");
        return result;
    }
    const CurlLibrary* lib = CurlLibrary::shared();
    if (!lib) {
        result.error = QStringLiteral("the transfer library (libcurl) could not be loaded");
        return result;
    }
    CURL* curl = lib->easy_init();
    if (!curl) {
        result.error = QStringLiteral("no transfer handle");
        return result;
    }
    // The options are copied into the transfer before the callbacks that read them are registered.
    transfer.maxBytes = options.maxBytes;
    transfer.sharedBytes = options.sharedBytes;
    transfer.maxSharedBytes = options.maxSharedBytes;
    transfer.cancelled = cancelled;
    transfer.alsoCancelled = options.alsoCancelled;
    const QByteArray encoded = url.toEncoded();
    lib->easy_setopt(curl, CURLOPT_URL, encoded.constData());
    lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, options.protocols);
    lib->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kRedirectProtocols);
    lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib->easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
    lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    lib->easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    // This lets libcurl refuse a body whose size is announced in advance; writeBody enforces the
    // bound for any other body.
    lib->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBytes));
    // With this option, an HTTP status of 400 or above becomes an error, so no body is returned
    // for it.
    lib->easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // libcurl needs this option when transfers run on threads other than the main one, so that its
    // timeouts raise no signals.
    lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    // A download keeps its bytes as sent: a packed file stays packed.
    if (!transfer.file)
        lib->easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_slist* headers = nullptr;
    if (request.postBody) {
        lib->easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy POSTFIELDS, so the body must outlive the transfer; post's caller
        // owns it until perform returns.
        lib->easy_setopt(curl, CURLOPT_POSTFIELDS, request.postBody->constData());
        lib->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.postBody->size()));
        headers = lib->slist_append(headers, ("Content-Type: " + request.contentType).constData());
        // The body goes at once, without waiting for a "100 Continue".
        headers = lib->slist_append(headers, "Expect:");
        lib->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    lib->easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // The transfer-info callback runs only when progress is enabled, and it is the cancel path for
    // easy_perform.
    lib->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    lib->easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    const CURLcode code = runTransfer(lib, curl, transfer);
    lib->easy_cleanup(curl);
    // The header list is freed only after the easy handle that used it is cleaned up.
    lib->slist_free_all(headers);
    if (code != CURLE_OK) {
        // timedOut is set only for libcurl's own timeout code, not for a cancel or a size refusal.
        result.timedOut = code == CURLE_OPERATION_TIMEDOUT;
        result.error = QString::fromUtf8(lib->easy_strerror(code));
        return result;
    }
    // A successful empty body leaves data null, so an empty literal makes it non-null for ok(). A
    // download never fills data, so download sets the body itself.
    result.body = transfer.data.isNull() ? QByteArray("") : transfer.data;
    return result;
}

} // namespace

URLFetch::Result URLFetch::get(const QUrl& url, const Options& options,
                               const std::atomic<bool>* cancelled) {
    Transfer transfer;
    return perform(url, options, cancelled, {}, transfer);
}

URLFetch::Result URLFetch::post(const QUrl& url, const QByteArray& body,
                                const QByteArray& contentType, const Options& options,
                                const std::atomic<bool>* cancelled) {
    Transfer transfer;
    Request request;
    request.postBody = &body;
    request.contentType = contentType;
    return perform(url, options, cancelled, request, transfer);
}

URLFetch::Result URLFetch::download(const QUrl& url, const QString& path, const Options& options,
                                    const ReceivedHandler& received,
                                    const std::atomic<bool>* cancelled) {
    QFile file(path);
    // NewOnly makes the open fail when the file already exists.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        Result result;
        result.error = QStringLiteral("cannot create %1").arg(path);
        return result;
    }
    Transfer transfer;
    transfer.file = &file;
    transfer.received = &received;
    Result result = perform(url, options, cancelled, {}, transfer);
    // The file is closed before removal. A successful download's body is set to an empty but
    // non-null array, since nothing was kept in memory.
    file.close();
    if (!result.ok())
        file.remove();
    else
        result.body = QByteArray("");
    return result;
}
