/*
 * Serves canned HTTP replies on a loopback port that the system picks. An acceptor thread polls
 * the listening socket and starts one worker thread per connection; each worker reads the request
 * headers, counts the path and takes its reply from the shared maps under _mutex. Hanging, delayed
 * and stalled replies wait on _stopped, which setReply and the destructor wake. The destructor
 * sets _stopping first, then joins the acceptor, then every worker, and closes the socket last.
 */
#include "support/LocalHttpServer.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

LocalHttpServer::LocalHttpServer() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        // On any failure _listenFd stays -1, so isListening is false and no thread starts.
        return;
    }
    _listenFd = fd;
    _port = ntohs(address.sin_port);
    _acceptor = std::thread([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer() {
    {
        // Setting the flag under the mutex keeps a worker from checking its wait condition and
        // then sleeping through the notification.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _stopped.notify_all();
    // The acceptor is joined first because it alone adds to _workers.
    if (_acceptor.joinable())
        _acceptor.join();
    for (std::thread& worker : _workers)
        worker.join();
    if (_listenFd >= 0)
        ::close(_listenFd);
}

QByteArray LocalHttpServer::url(const QByteArray& path) const {
    return "http://127.0.0.1:" + QByteArray::number(_port) + path;
}

void LocalHttpServer::setReply(const QByteArray& path, const Reply& reply) {
    {
        std::lock_guard lock(_mutex);
        _replies[path] = reply;
    }
    // Requests left hanging on the path answer with the new reply.
    _stopped.notify_all();
}

int LocalHttpServer::requestCount(const QByteArray& path) const {
    std::lock_guard lock(_mutex);
    return _counts.value(path);
}

void LocalHttpServer::acceptLoop() {
    while (!_stopping) {
        pollfd p{_listenFd, POLLIN, 0};
        // The 50 ms timeout lets the loop see _stopping soon after it is set.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(_listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::lock_guard lock(_mutex);
        // Workers are kept until destruction, one per connection, and are never joined earlier.
        _workers.emplace_back([this, fd] { serve(fd); });
    }
}

void LocalHttpServer::serve(int fd) {
    QByteArray request;
    char buffer[4096];
    // Reads only up to the blank line ending the headers; a request body is never read.
    while (!request.contains("\r\n\r\n") && !_stopping) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, n);
    }
    // "GET /a.png HTTP/1.0" gives the path "/a.png"; a malformed or empty request gives an empty
    // path, which is counted and answers 404 unless a reply is set for it.
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray path = requestLine.size() >= 2 ? requestLine[1] : QByteArray();

    Reply reply;
    {
        std::unique_lock lock(_mutex);
        // Every request is counted before it is answered, hanging ones included.
        ++_counts[path];
        if (_replies.contains(path))
            reply = _replies.value(path);
        else
            reply.status = 404;
        if (reply.hang) {
            // The wait ends when the server stops or the path's reply no longer hangs; the new
            // reply is then used.
            _stopped.wait(lock, [&] { return _stopping || !_replies.value(path).hang; });
            if (_stopping) {
                ::close(fd);
                return;
            }
            reply = _replies.value(path);
        }
        // wait_for lets a stopping server end the delay early.
        if (reply.delayMs > 0)
            _stopped.wait_for(lock, std::chrono::milliseconds(reply.delayMs),
                              [this] { return _stopping.load(); });
    }

    QByteArray response = "HTTP/1.0 " + QByteArray::number(reply.status) + " Reply\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    if (!reply.location.isEmpty())
        response += "Location: " + reply.location + "\r\n";
    if (!reply.omitLength)
        response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    const qsizetype headerSize = response.size();
    response += reply.body;
    // With a 100-byte body and stallAfterBytes 10, the headers and the first 10 bytes are sent.
    if (reply.stallAfterBytes >= 0)
        response.truncate(headerSize + std::min(reply.stallAfterBytes, reply.body.size()));
    qsizetype sent = 0;
    while (sent < response.size()) {
        // MSG_NOSIGNAL makes a client that has gone away give an error instead of SIGPIPE.
        const ssize_t n =
            ::send(fd, response.constData() + sent, size_t(response.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    // The connection stays open until the server stops, so the client sees a stall rather than an
    // end.
    if (reply.stallAfterBytes >= 0) {
        std::unique_lock lock(_mutex);
        _stopped.wait(lock, [this] { return _stopping.load(); });
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}
