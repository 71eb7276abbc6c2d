/*
 * Forks a child once the work pool is quiet and installs there a seccomp filter that makes
 * renameat2 fail with EINVAL whenever its flags are nonzero. It then runs body, whose return
 * becomes the exit status the parent reads. Only the child is filtered, so the test process keeps
 * its normal renames.
 */
#include "support/RenameWithoutFlags.h"

#include "support/QuietFork.h"

#include <cerrno>
#include <cstddef>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vessa::test {
namespace {

// What body returns when the filter could not be set.
constexpr int noFilter = 100;

// Other architectures than x86-64, and every system call but renameat2, pass the filter unchanged.
bool refuseRenameFlags()
{
    // The flags are renameat2's fifth argument; their low word holds every flag there is.
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[4])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program {
        static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter
    };
    // No-new-privileges is set first: without it an unprivileged process may not install a filter.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

std::optional<int> whereRenamesTakeNoFlags(const std::function<int()>& body)
{
    const pid_t child = forkWhenPoolIsQuiet();
    if (child < 0) return std::nullopt;
    if (child == 0) ::_exit(refuseRenameFlags() ? body() : noFilter);
    int status = 0;
    // A failed wait, a death by signal or the noFilter code all give nothing, so body must not
    // return 100 itself.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == noFilter)
        return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace vessa::test
