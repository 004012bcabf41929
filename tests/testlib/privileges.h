// Giving up root in a test's child process.  Root passes every permission
// check, so a test of a permission failure run as root would prove nothing;
// its child switches to an ordinary user first.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace linkdb2txt::testlib {

// The user and group a child of a root test runs as: nobody and nogroup.
inline constexpr uid_t kUnprivilegedUser = 65534;
inline constexpr gid_t kUnprivilegedGroup = 65534;

// Exit status of a child that could not give up root (a container without
// the right to switch users, say); the test then skips with this reason.
inline constexpr int kCannotDropRoot = 125;
inline constexpr const char* kCannotDropRootReason =
    "running as root and unable to switch to user 65534, so permissions cannot be tested";

// For a forked child only: gives up root when the process has it, so that
// file permissions apply to it.  False when that is not possible here.
inline bool DropRoot() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedGroup) == 0 &&
           ::setuid(kUnprivilegedUser) == 0 && ::geteuid() != 0;
}

}  // namespace linkdb2txt::testlib
