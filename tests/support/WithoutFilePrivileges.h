#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace cobblemere::testing {

// While it lives, this thread meets file modes and owners as an ordinary user does: root's
// capabilities that pass over them (reading, writing and searching any file, acting as any
// file's owner, giving files away) leave its effective set; they stay permitted and come back.
// Run by an ordinary user it changes nothing and is active at once.
class WithoutFilePrivileges {
public:
    WithoutFilePrivileges() {
        if (::geteuid() != 0) {
            active_ = true;
            return;
        }
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER) |
                                  (1u << CAP_CHOWN) | (1u << CAP_FSETID));
        active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
        restore_ = active_;
    }
    ~WithoutFilePrivileges() {
        if (restore_) ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutFilePrivileges(const WithoutFilePrivileges&) = delete;
    WithoutFilePrivileges& operator=(const WithoutFilePrivileges&) = delete;
    bool active() const { return active_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
    bool restore_ = false;
};

}  // namespace cobblemere::testing
