#pragma once

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vessa::test {

// While alive, the calling thread is held to file permission bits even when the tests run as
// root: the capabilities that override them are taken out of the thread's effective set (and
// put back afterwards). Without it, a test of read-only folders proves nothing under root.
class PermissionChecksEnforced {
public:
    PermissionChecksEnforced()
    {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        const unsigned overrides = (1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH) | (1U << CAP_FOWNER);
        reduced[0].effective &= ~overrides;
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
        EXPECT_TRUE(active_) << "could not drop the permission-override capabilities";
    }
    PermissionChecksEnforced(const PermissionChecksEnforced&) = delete;
    PermissionChecksEnforced& operator=(const PermissionChecksEnforced&) = delete;
    ~PermissionChecksEnforced()
    {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// For a child about to run another program: the capabilities that override file permission
// bits are taken out of its bounding set, so that the program it runs, even as root, is held to
// them as any user is. Only system calls: safe between fork and exec. False when they could not
// be taken out.
inline bool holdChildToPermissions()
{
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return false;
    }
    return true;
}

}  // namespace vessa::test
