#include "platform/foundation/LeftoverFiles.h"

#include "platform/foundation/FileAccess.h"

#include <QSet>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LeftoverFiles {

namespace {

// A file whose maker cannot be seen is taken for left over at this age.
constexpr time_t kUnseenMakerAge = 24 * 60 * 60;

// The running kernel's boot id without its dashes, so that a stamp's parts
// are told apart by them; empty when it cannot be read.
QByteArray bootId() {
    // Read as it comes: files of /proc tell no size.
    char text[64] = {};
    const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    const ssize_t read = fd < 0 ? -1 : ::read(fd, text, sizeof text - 1);
    if (fd >= 0)
        ::close(fd);
    QByteArray id = read > 0 ? QByteArray(text, read).trimmed() : QByteArray();
    id.replace('-', QByteArray());
    for (const char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return {};
    return id;
}

// The inode of this process's pid namespace; 0 when it cannot be seen.
quint64 pidNamespace() {
    struct stat status {};
    return ::stat("/proc/self/ns/pid", &status) == 0 ? quint64(status.st_ino) : 0;
}

struct Stamp {
    QByteArray boot;
    quint64 pidNamespace = 0;
    qint64 pid = 0;
};

std::optional<Stamp> parse(QByteArrayView text) {
    const QList<QByteArray> parts = text.toByteArray().split('-');
    if (parts.size() < 3 || parts[0].isEmpty())
        return std::nullopt;
    Stamp stamp;
    stamp.boot = parts[0];
    bool namespaceOk = false;
    bool pidOk = false;
    stamp.pidNamespace = parts[1].toULongLong(&namespaceOk);
    stamp.pid = parts[2].toLongLong(&pidOk);
    if (!namespaceOk || !pidOk || stamp.pid <= 0 || stamp.pid > INT_MAX)
        return std::nullopt;
    return stamp;
}

struct Own {
    QByteArray boot = bootId();
    quint64 pidNamespace = LeftoverFiles::pidNamespace();
    QByteArray stamp = (boot.isEmpty() ? QByteArray("unknown") : boot) + '-' +
                       QByteArray::number(pidNamespace) + '-' + QByteArray::number(::getpid());
};

// Read once: a process keeps its boot and its pid namespace. (A child made by
// fork without exec would need its own, but this program does not fork so.)
const Own& own() {
    static const Own self;
    return self;
}

struct HeldNames {
    std::mutex lock;
    QSet<QByteArray> names;
};

HeldNames& heldNames() {
    static HeldNames held;
    return held;
}

} // namespace

const QByteArray& ownStamp() {
    return own().stamp;
}

bool mayRemove(QByteArrayView stamp, QByteArrayView name, time_t modified) {
    const Own& self = own();
    if (const std::optional<Stamp> maker = parse(stamp);
        maker && !self.boot.isEmpty() && self.pidNamespace != 0 && maker->boot == self.boot &&
        maker->pidNamespace == self.pidNamespace) {
        if (maker->pid == ::getpid())
            return !isHeld(name);
        // EPERM: it runs, as another user.
        return ::kill(pid_t(maker->pid), 0) != 0 && errno == ESRCH;
    }
    return ::time(nullptr) - modified >= kUnseenMakerAge;
}

void Held::hold(const QByteArray& name) {
    release();
    HeldNames& held = heldNames();
    const std::lock_guard lock(held.lock);
    held.names.insert(name);
    _name = name;
}

void Held::release() {
    if (_name.isEmpty())
        return;
    HeldNames& held = heldNames();
    const std::lock_guard lock(held.lock);
    held.names.remove(_name);
    _name.clear();
}

int Held::createFile(int folder, const QByteArray& stem) {
    QByteArray name;
    const int fd =
        FileAccess::createNewFileIn(folder, stem, &name, [this](const QByteArray& tried) {
            hold(tried.mid(tried.lastIndexOf('/') + 1));
        });
    if (fd < 0) {
        const int error = errno;
        release();
        errno = error;
    }
    return fd;
}

bool isHeld(QByteArrayView name) {
    HeldNames& held = heldNames();
    const std::lock_guard lock(held.lock);
    return held.names.contains(name.toByteArray());
}

} // namespace LeftoverFiles
