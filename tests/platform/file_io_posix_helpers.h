// Helpers of the POSIX file tests (file_io_*_posix_test.cpp): a body run
// in a child process, which a signal or a change of user may end, and a
// file's mode.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace linkdb2txt::testlib {

// What a child process did, from the parent's side.
struct ChildEnd {
    int status = -1;  // exit status, -1 when a signal ended it
    int signal = 0;   // the signal that ended it, else 0
};

// Runs body in a child process, without core files, to its end (the
// child exits 0 when body returns) and waits for it.
template <typename Body>
ChildEnd RunInChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // No core file of the signals whose default dumps one.
        const struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        body();
        ::_exit(0);
    }
    ChildEnd end;
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

// A file's permission bits (of a link itself, not its target).
inline mode_t ModeOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
    return st.st_mode & 07777;
}

}  // namespace linkdb2txt::testlib
