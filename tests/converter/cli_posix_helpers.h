// The real program run as a shell would run it, for the POSIX tests of
// the command line (cli_*_posix_test.cpp): a run started with its
// arguments, environment and limits, and how it ended.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "testlib/privileges.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt::testlib {

// How a run ended and what it printed.
struct Outcome {
    int status = -1;     // exit status; -1 when a signal ended the run
    int signal = 0;      // the signal that ended the run, else 0
    std::string report;  // its standard output
    std::string errors;  // its standard error
};

// What to start and how.
struct Launch {
    std::vector<std::string> argv;           // the program and its arguments
    rlim_t file_size_limit = RLIM_INFINITY;  // RLIMIT_FSIZE of the run, in bytes
    bool unprivileged = false;               // give up root before starting
    rlim_t memory_limit = RLIM_INFINITY;     // RLIMIT_AS of the run, in bytes
    std::string log = "run";                 // its output goes to <log>.stdout and .stderr
    std::vector<std::string> environment{};  // NAME=value entries besides LC_ALL and PATH
};

class CommandLine : public testlib::TempDirTest {
protected:
    static std::string Program() { return LINKDB2TXT_BINARY; }

    // Starts a run; its standard output and error go to files in this
    // test's folder, its standard input reads nothing.
    pid_t Start(const Launch& launch) {
        std::vector<char*> argv;
        for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Messages from the system in English, and the tools the scripts use.
        char locale[] = "LC_ALL=C";
        char path[] = "PATH=/usr/local/bin:/usr/bin:/bin";
        std::vector<char*> env = {locale, path};
        for (const std::string& e : launch.environment) env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        const std::string out = Path(launch.log + ".stdout");
        const std::string err = Path(launch.log + ".stderr");

        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        // The run meets the signal set-up a shell gives a program, whatever
        // this test process inherited: a program that merely inherited
        // "ignore SIGPIPE" would pass the tests below without earning it.
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int in_fd = ::open("/dev/null", O_RDONLY);
        const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(127);
        ::dup2(in_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        if (launch.file_size_limit != RLIM_INFINITY) {
            const rlimit limit{launch.file_size_limit, launch.file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
        }
        if (launch.memory_limit != RLIM_INFINITY) {
            const rlimit limit{launch.memory_limit, launch.memory_limit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
        }
        if (launch.unprivileged && !testlib::DropRoot()) ::_exit(testlib::kCannotDropRoot);
        ::execve(argv[0], argv.data(), env.data());
        ::_exit(127);
    }

    Outcome Finish(pid_t pid, const std::string& log = "run") {
        Outcome outcome;
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
        outcome.report = testlib::ReadFile(Path(log + ".stdout"));
        outcome.errors = testlib::ReadFile(Path(log + ".stderr"));
        return outcome;
    }

    Outcome Run(const Launch& launch) { return Finish(Start(launch), launch.log); }
    Outcome Run(const std::vector<std::string>& argv) { return Run(Launch{argv}); }

    // Runs a bash script with the program as $0 and args as $1, $2, ...
    Outcome Bash(const std::string& script, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/bin/bash", "-c", script, Program()};
        argv.insert(argv.end(), args.begin(), args.end());
        return Run(argv);
    }

    // Puts an OUTPUT in place that a failed run must leave as it is.
    void WriteOldExport(const std::string& name) {
        ASSERT_TRUE(testlib::WriteFile(name, kOldExport));
        ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
    }

    // OUTPUT is still the one WriteOldExport made, mode included.
    void ExpectOldExport(const std::string& name, const std::string& context) {
        EXPECT_EQ(testlib::ReadFile(name), kOldExport) << context;
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0) << context;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << context;
    }

    void ExpectNoTemporaryFiles(const std::string& context) {
        EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{}) << context;
    }

    static constexpr const char* kOldExport = "the export from last time\r\n";
};

// A link database whose export is about 1.7 MiB: several times a pipe's
// buffer and the program's output buffer, so that reading grows its buffer
// and writing goes on after a failure could first show.
// (A larger one for more entries per group; group names start with
// prefix, so that two collections give different exports.)
inline std::string LargeCollection(int entries_per_group = 500,
                                   const std::string& prefix = "Group") {
    std::vector<Group> groups;
    for (int g = 0; g < 20; ++g) {
        Group group{prefix + " " + std::to_string(g), {}};
        for (int i = 0; i < entries_per_group; ++i) {
            Entry e;
            e.text_a = "http://host" + std::to_string(i) + ".example/" + std::string(60, 'p');
            e.text_b = "Title " + std::to_string(g * 1000 + i);
            e.date_a = "12/16/2026";
            e.date_b = "1/2/2003";
            e.text_c = "notes";
            e.tail = "\"a\",\"b\",\"c\"";
            group.entries.push_back(e);
        }
        groups.push_back(std::move(group));
    }
    return testlib::LinkCollection(groups);
}

}  // namespace linkdb2txt::testlib
