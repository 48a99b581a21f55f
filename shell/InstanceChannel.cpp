#include "shell/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 10000;
// The lock is held only while a process looks for a socket and listens.
constexpr int kLockTimeoutMs = 10000;
constexpr char kTaken = 'A';
constexpr int kHeaderBytes = 4;
// Second starts waiting while the running one is busy.
constexpr int kBacklog = 16;

// The user at the other end of a connection; none when it can't be asked.
std::optional<uid_t> peerUser(int descriptor) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

// Whether something that belongs to another user stands at the path.
bool ownedByAnother(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid != ::getuid();
}

// False when the path is too long for a socket's address.
bool socketAddress(const QString& path, sockaddr_un& address) {
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return true;
}

// How long a blocking send (connect, too) or receive on the socket may wait.
void setTimeout(int descriptor, int option, int milliseconds) {
    const timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(descriptor, SOL_SOCKET, option, &limit, sizeof limit);
}

// The socket closes when the holder goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// A connection to the listener at the path; -1 when nobody listens there.
int connectTo(const QString& path) {
    sockaddr_un address;
    if (!socketAddress(path, address))
        return -1;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    setTimeout(socket, SO_SNDTIMEO, kConnectTimeoutMs);
    int connected;
    do
        connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    if (connected == 0)
        return socket;
    ::close(socket);
    return -1;
}

// Sends the request and waits for the answer: whether the paths were taken.
bool handOver(int socket, const QByteArray& request) {
    setTimeout(socket, SO_SNDTIMEO, kWriteTimeoutMs);
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n =
            ::send(socket, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    setTimeout(socket, SO_RCVTIMEO, InstanceChannel::kAnswerTimeoutMs);
    char answer = 0;
    ssize_t n;
    do
        n = ::recv(socket, &answer, 1, 0);
    while (n < 0 && errno == EINTR);
    return n == 1 && answer == kTaken;
}

} // namespace

// One second start's connection, read as its bytes come, until its request is
// whole, it is found damaged or its time is up.
class InstanceChannel::Connection : public QObject {
public:
    Connection(int descriptor, InstanceChannel* channel)
        : QObject(channel), _descriptor(descriptor), _readable(descriptor, QSocketNotifier::Read) {
        connect(&_readable, &QSocketNotifier::activated, this, [this] { read(); });
        _deadline.setSingleShot(true);
        connect(&_deadline, &QTimer::timeout, this, [this] { drop(); });
        _deadline.start(kRequestTimeoutMs);
        read();
    }
    ~Connection() override { _readable.setEnabled(false); }

private:
    void drop() {
        _readable.setEnabled(false);
        _deadline.stop();
        deleteLater();
    }

    void read() {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(_descriptor.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                _bytes.append(chunk, n);
                if (_bytes.size() >= kHeaderBytes + kMaxRequestBytes)
                    break;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // The other end went before its request was whole.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                if (!takeWhole())
                    drop();
                return;
            }
            break;
        }
        takeWhole();
    }

    // True once the request was taken or refused.
    bool takeWhole() {
        if (_bytes.size() < kHeaderBytes)
            return false;
        const quint32 length = qFromBigEndian<quint32>(_bytes.constData());
        if (length > kMaxRequestBytes) {
            qWarning("A request of %u bytes to open files was refused", length);
            drop();
            return true;
        }
        if (_bytes.size() < kHeaderBytes + qint64(length))
            return false;
        // One request per connection: whatever follows is not read.
        const QByteArray body = _bytes.mid(kHeaderBytes, length);
        ::send(_descriptor.fd, &kTaken, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        drop();
        static_cast<InstanceChannel*>(parent())->takeRequest(body);
        return true;
    }

    const Descriptor _descriptor;
    QSocketNotifier _readable;
    QTimer _deadline;
    QByteArray _bytes;
};

bool InstanceChannel::isPrivateFolder(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString InstanceChannel::runtimeFolder() {
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return runtime;
    const QString fallback = QDir::tempPath() + QStringLiteral("/lumisk-%1").arg(::getuid());
    // Made with its mode at once; one that was there already must pass the same test.
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    if (isPrivateFolder(fallback))
        return fallback;
    qWarning("%s is not the user's alone: Lumisk runs without taking files from a second start",
             qPrintable(fallback));
    return {};
}

InstanceChannel::InstanceChannel(QString folder, QObject* parent)
    : QObject(parent), _folder(std::move(folder)) {}

InstanceChannel::~InstanceChannel() {
    if (_listener < 0)
        return;
    delete _listening;
    ::close(_listener);
    ::unlink(QFile::encodeName(socketPath()).constData());
}

QString InstanceChannel::socketPath() const {
    return _folder.isEmpty() ? QString() : _folder + QLatin1Char('/') + QLatin1String(kSocketName);
}

QByteArray InstanceChannel::encodeRequest(const QStringList& paths) {
    QByteArray body;
    for (const QString& path : paths)
        body += QFile::encodeName(path) + '\0';
    QByteArray request(kHeaderBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), request.data());
    return request + body;
}

InstanceChannel::Outcome InstanceChannel::handOverOrListen(const QStringList& paths) {
    if (_folder.isEmpty())
        return Outcome::Alone;
    QLockFile lock(socketPath() + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockTimeoutMs)) {
        qWarning("%s stays locked: Lumisk runs without taking files from a second start",
                 qPrintable(lock.fileName()));
        return Outcome::Alone;
    }
    // A socket of another user is not one to hand files to; it is replaced.
    if (!ownedByAnother(socketPath())) {
        const Descriptor socket(connectTo(socketPath()));
        if (socket.fd >= 0) {
            // Another start may look now: this socket has a listener.
            lock.unlock();
            if (handOver(socket.fd, encodeRequest(paths)))
                return Outcome::HandedOver;
            qWarning("The running Lumisk did not take the files; this one runs on its own");
            return Outcome::Alone;
        }
    }
    return listen() ? Outcome::Listening : Outcome::Alone;
}

bool InstanceChannel::listen() {
    const QString path = socketPath();
    // Made the user's alone under a name of its own, then put in the place of
    // any socket there, which nobody answers on: it was left by a crash.
    const QString made = path + QStringLiteral(".new");
    sockaddr_un address;
    const char* failure = nullptr;
    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    ::unlink(QFile::encodeName(made).constData());
    if (!socketAddress(made, address))
        failure = "the path is too long for a socket";
    else if (listener.fd < 0 ||
             ::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
             ::chmod(address.sun_path, S_IRWXU) != 0 || ::listen(listener.fd, kBacklog) != 0 ||
             ::rename(address.sun_path, QFile::encodeName(path).constData()) != 0) {
        failure = std::strerror(errno);
        ::unlink(QFile::encodeName(made).constData());
    }
    if (failure) {
        qWarning("Lumisk can't listen on %s (%s): it runs without taking files from a second "
                 "start",
                 qPrintable(path), failure);
        return false;
    }
    std::swap(_listener, listener.fd);
    _listening = new QSocketNotifier(_listener, QSocketNotifier::Read, this);
    connect(_listening, &QSocketNotifier::activated, this, &InstanceChannel::acceptConnections);
    return true;
}

void InstanceChannel::acceptConnections() {
    for (;;) {
        const int connection = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (peerUser(connection) != ::getuid()) {
            ::close(connection);
            continue;
        }
        new Connection(connection, this);
    }
}

void InstanceChannel::takeRequest(const QByteArray& body) {
    QStringList paths;
    for (const QByteArray& encoded : body.split('\0')) {
        if (encoded.isEmpty())
            continue;
        const QString path = QFile::decodeName(encoded);
        // Relative to what, here? The sender makes them absolute.
        if (QDir::isAbsolutePath(path))
            paths << path;
        else
            qWarning("Not opened, not an absolute path: %s", qPrintable(path));
    }
    Q_EMIT pathsReceived(paths);
}
