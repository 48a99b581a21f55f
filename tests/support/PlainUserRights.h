#pragma once
// While it lives, the thread that made it meets the permissions of files and
// folders as a user who is not the administrator does: a folder of mode 000
// cannot be opened. Tests run as root here and in CI, and root passes every
// permission by its capabilities to override them; these are taken out of the
// thread's effective set only (they stay permitted), and put back when it
// goes. Capabilities belong to each thread, so the program's other threads
// keep theirs. For a user who is not root it changes nothing.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class PlainUserRights {
public:
    PlainUserRights() {
        _ok = ::syscall(SYS_capget, &_header, _saved) == 0;
        if (!_ok)
            return;
        __user_cap_data_struct plain[_LINUX_CAPABILITY_U32S_3];
        for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i)
            plain[i] = _saved[i];
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            plain[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        _ok = ::syscall(SYS_capset, &_header, plain) == 0;
    }
    ~PlainUserRights() {
        if (_ok)
            ::syscall(SYS_capset, &_header, _saved);
    }
    PlainUserRights(const PlainUserRights&) = delete;
    PlainUserRights& operator=(const PlainUserRights&) = delete;

    // Whether the thread has them now.
    bool ok() const { return _ok; }

private:
    __user_cap_header_struct _header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct _saved[_LINUX_CAPABILITY_U32S_3]{};
    bool _ok = false;
};
