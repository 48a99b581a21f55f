// A library preloaded into a program under test (LD_PRELOAD) that watches
// the calls which make a file last: every sync of a file and every name given
// to one (link, rename) goes into the log SYNC_WATCH_LOG names, one line each,
//   synced <TAB> the file's path
//   named <TAB> the file's path before <TAB> its new path
// in the order the program made them, each path as the system tells it then
// (an unnamed file's as "/folder/#inode (deleted)"). And it makes a folder's
// sync fail as a card failing would: the syncs of a folder named as
// SYNC_WATCH_FAILING says (its last part) answer EIO, and are logged as
//   refused <TAB> the folder's path
// Only calls through the C library are seen; that is how the program makes
// them. (Declared as the C library declares them, noexcept where it does.)
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template <class Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

std::string linkTarget(const std::string& link) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length < 0 ? std::string() : std::string(target, size_t(length));
}

std::string pathOf(int fd) {
    return linkTarget("/proc/self/fd/" + std::to_string(fd));
}

// The path a name relative to a folder's descriptor stands for; a file
// descriptor's magic link gives the file itself.
std::string pathAt(int folder, const char* name) {
    std::string path = name ? name : "";
    if (path.empty())
        return pathOf(folder);
    if (path.rfind("/proc/self/fd/", 0) == 0)
        return linkTarget(path);
    if (path[0] == '/')
        return path;
    if (folder == AT_FDCWD) {
        char here[PATH_MAX];
        return std::string(::getcwd(here, sizeof here) ? here : "") + '/' + path;
    }
    return pathOf(folder) + '/' + path;
}

// One write a line, appended: the program's threads may log at once. Opened
// each time, so that the test may start a new log by removing the old.
void note(const std::string& line) {
    const char* path = std::getenv("SYNC_WATCH_LOG");
    const int log = path ? ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
    if (log < 0)
        return;
    (void)!::write(log, line.data(), line.size());
    ::close(log);
}

bool isFailingFolder(const std::string& path) {
    const char* failing = std::getenv("SYNC_WATCH_FAILING");
    if (!failing || !*failing)
        return false;
    const std::string name = std::string("/") + failing;
    return path.size() >= name.size() &&
           path.compare(path.size() - name.size(), name.size(), name) == 0;
}

int watchedSync(int fd, int (*sync)(int)) {
    struct stat status {};
    const bool folder = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    const std::string path = pathOf(fd);
    if (folder && isFailingFolder(path)) {
        note("refused\t" + path + '\n');
        errno = EIO;
        return -1;
    }
    const int result = sync(fd);
    if (result == 0 && !folder)
        note("synced\t" + path + '\n');
    return result;
}

// The path before is taken before the call: a rename takes it away.
int watchedNaming(const std::string& before, int newFolder, const char* newName, int result) {
    if (result == 0)
        note("named\t" + before + '\t' + pathAt(newFolder, newName) + '\n');
    return result;
}

} // namespace

extern "C" {

int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    return watchedSync(fd, real);
}

int fdatasync(int fd) {
    static const auto real = next<int (*)(int)>("fdatasync");
    return watchedSync(fd, real);
}

int linkat(int oldFolder, const char* oldName, int newFolder, const char* newName,
           int flags) noexcept {
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    const std::string before = pathAt(oldFolder, oldName);
    return watchedNaming(before, newFolder, newName,
                         real(oldFolder, oldName, newFolder, newName, flags));
}

int link(const char* oldName, const char* newName) noexcept {
    static const auto real = next<int (*)(const char*, const char*)>("link");
    const std::string before = pathAt(AT_FDCWD, oldName);
    return watchedNaming(before, AT_FDCWD, newName, real(oldName, newName));
}

int renameat2(int oldFolder, const char* oldName, int newFolder, const char* newName,
              unsigned flags) noexcept {
    static const auto real =
        next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const std::string before = pathAt(oldFolder, oldName);
    return watchedNaming(before, newFolder, newName,
                         real(oldFolder, oldName, newFolder, newName, flags));
}

int renameat(int oldFolder, const char* oldName, int newFolder, const char* newName) noexcept {
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    const std::string before = pathAt(oldFolder, oldName);
    return watchedNaming(before, newFolder, newName, real(oldFolder, oldName, newFolder, newName));
}

int rename(const char* oldName, const char* newName) noexcept {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    const std::string before = pathAt(AT_FDCWD, oldName);
    return watchedNaming(before, AT_FDCWD, newName, real(oldName, newName));
}

} // extern "C"
