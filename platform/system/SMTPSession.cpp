/*
 * Sends one message to an SMTP server through libcurl's easy interface. send checks its input,
 * builds the smtp or smtps URL, sets TLS, login, envelope and upload options, and then runs the
 * transfer. readMessage feeds the body from an Upload cursor, while noteSocket and checkDeadline
 * share a Deadline so the whole session can be cut off at the time limit. The Result carries
 * success, an error text and whether a required STARTTLS was refused.
 */
#include "platform/system/SMTPSession.h"

#include "platform/system/CurlLibrary.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>

namespace {

struct Upload {
    const QByteArray* data = nullptr;
    qsizetype offset = 0;
};

// Copies at most size * count bytes from the cursor and advances it. Returning 0 once the offset
// reaches the end finishes the upload: a 10000-byte message read into a 16384-byte buffer gives
// 10000, then 0.
size_t readMessage(char* buffer, size_t size, size_t count, void* userdata) {
    auto* upload = static_cast<Upload*>(userdata);
    const size_t room = size * count;
    const size_t left = size_t(upload->data->size() - upload->offset);
    const size_t n = left < room ? left : room;
    std::memcpy(buffer, upload->data->constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

// libcurl's own limit does not cover the wait for the answer to the end of
// the message, nor the wait for the answer to QUIT when the connection is
// closed: each takes the server's response time (120 s) on its own. Checked
// about every second, this ends the whole session at the limit: the socket is
// shut, so that no wait that follows can outlast it.
struct Deadline {
    std::chrono::steady_clock::time_point end;
    curl_socket_t socket = CURL_SOCKET_BAD;
    bool passed = false;
};

// Called for each socket libcurl opens; the last one is kept for checkDeadline to shut.
int noteSocket(void* userdata, curl_socket_t socket, curlsocktype) {
    static_cast<Deadline*>(userdata)->socket = socket;
    return CURL_SOCKOPT_OK;
}

int checkDeadline(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* deadline = static_cast<Deadline*>(userdata);
    // passed stays set, so later calls keep returning nonzero, which makes libcurl abort the
    // transfer, and the socket is not shut a second time.
    if (!deadline->passed && std::chrono::steady_clock::now() >= deadline->end) {
        deadline->passed = true;
        if (deadline->socket != CURL_SOCKET_BAD)
            ::shutdown(deadline->socket, SHUT_RDWR);
    }
    return deadline->passed ? 1 : 0;
}

QByteArray angled(const QByteArray& address) {
    return '<' + address + '>';
}

} // namespace

SMTPSession::Result SMTPSession::send(const Settings& settings, const QByteArray& from,
                                      const QList<QByteArray>& recipients,
                                      const QByteArray& message) {
    Result result;
    // These inputs are refused before the library is loaded.
    if (settings.host.isEmpty() || recipients.isEmpty()) {
        result.error = QStringLiteral("no server or no recipient");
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
    const QByteArray url = QByteArray(settings.implicitTLS ? "smtps://" : "smtp://") +
                           settings.host.toUtf8() + ':' + QByteArray::number(settings.port);
    lib->easy_setopt(curl, CURLOPT_URL, url.constData());
    lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    lib->easy_setopt(curl, CURLOPT_TIMEOUT_MS, settings.timeoutMs);
    lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The TLS library's built-in store would win over the variable otherwise.
    const char* caFile = std::getenv("SSL_CERT_FILE");
    if (caFile && *caFile)
        lib->easy_setopt(curl, CURLOPT_CAINFO, caFile);
    // With STARTTLS, a login requires TLS so that credentials never travel in the clear; without a
    // login, TLS is used only if the server offers it.
    if (!settings.implicitTLS)
        lib->easy_setopt(curl, CURLOPT_USE_SSL,
                         settings.authenticate ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));

    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    // An empty mechanism gives "AUTH=*", which lets libcurl pick any mechanism it supports.
    const QByteArray loginOptions =
        "AUTH=" + (settings.mechanism.isEmpty() ? QByteArray("*") : settings.mechanism.toLatin1());
    if (settings.authenticate) {
        lib->easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        lib->easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        lib->easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, loginOptions.constData());
    }

    const QByteArray mailFrom = angled(from);
    lib->easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.constData());
    QList<QByteArray> rcpt;
    // slist_append returns the list's new head, starting from null.
    curl_slist* list = nullptr;
    for (const QByteArray& recipient : recipients) {
        rcpt << angled(recipient);
        list = lib->slist_append(list, rcpt.last().constData());
    }
    lib->easy_setopt(curl, CURLOPT_MAIL_RCPT, list);

    // upload, errorBuffer and deadline live on this stack frame, and libcurl uses them during
    // easy_perform below.
    Upload upload{&message, 0};
    lib->easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
    lib->easy_setopt(curl, CURLOPT_READDATA, &upload);
    lib->easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Zeroed so that an empty first byte means libcurl wrote no message.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    Deadline deadline{std::chrono::steady_clock::now() +
                      std::chrono::milliseconds(settings.timeoutMs)};
    // Progress callbacks run only with NOPROGRESS off.
    lib->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkDeadline);
    lib->easy_setopt(curl, CURLOPT_XFERINFODATA, &deadline);
    lib->easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, noteSocket);
    lib->easy_setopt(curl, CURLOPT_SOCKOPTDATA, &deadline);

    const CURLcode code = lib->easy_perform(curl);
    result.ok = code == CURLE_OK;
    if (!result.ok) {
        // This applies only to STARTTLS with a login: the server did not give the TLS that
        // CURLUSESSL_ALL demands.
        result.refusedInClear =
            code == CURLE_USE_SSL_FAILED && settings.authenticate && !settings.implicitTLS;
        // The deadline's own text wins over libcurl's; a timeoutMs of 30000 reads "30 s".
        result.error = deadline.passed ? QStringLiteral("the server did not answer within %1 s")
                                             .arg(settings.timeoutMs / 1000.0)
                                       : QString::fromUtf8(*errorBuffer ? errorBuffer
                                                                        : lib->easy_strerror(code));
    }
    // Freed on success and on failure alike, once the transfer no longer needs them.
    lib->slist_free_all(list);
    lib->easy_cleanup(curl);
    return result;
}
