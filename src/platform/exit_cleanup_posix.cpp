#include "platform/exit_cleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <new>

namespace linkdb2txt {
namespace {

// What the handlers read; filled before they can need it.
struct CleanupState {
    char name[PATH_MAX];               // the file to remove, ending in NUL
    int folder;                        // what name is relative to: a folder or AT_FDCWD
    volatile std::sig_atomic_t armed;  // 1 while the named file exists
    sigset_t outside_hold;             // the signal mask a CleanupHold replaced
};

CleanupState cleanup{};

// Every signal whose default action ends the process (with or without a
// core dump), so that none leaves the temporary file behind: Ctrl+C,
// kill's default and the terminal going away, but also SIGQUIT, the
// user's SIGUSR1, a timer's SIGALRM, SIGXCPU at `ulimit -t`, and the
// faults, whose handler returns to the faulting instruction, which faults
// again, now with the default action.  SIGKILL and SIGSTOP cannot be
// caught; SIGPIPE and SIGXFSZ are ignored by the program (process_posix.cpp)
// and stay so.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The ending signals, real-time ones included (their default ends the
// process too); blocked while a CleanupHold lives.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal_number : kEndingSignals) sigaddset(&signals, signal_number);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        sigaddset(&signals, signal_number);
    }
#endif
    return signals;
}

void RemoveIfArmed() {
    if (cleanup.armed != 0) ::unlinkat(cleanup.folder, cleanup.name, 0);
    cleanup.armed = 0;
}

// Installed with SA_RESETHAND: the default action is back when this runs,
// and the signal, blocked while the handler runs, ends the process as soon
// as it returns, so that the parent still sees death by that signal.
void RemoveAndStop(int signal_number) {
    RemoveIfArmed();
    ::raise(signal_number);
}

// The alternate signal stack's size: room for the kernel's signal frame,
// which holds every register (some KiB with the widest vector registers,
// SIGSTKSZ where the C library says it), and for the handler's two calls.
constexpr std::size_t kSignalStackSize = 64 * 1024;

}  // namespace

SignalStack::SignalStack() {
    // SIGSTKSZ is a call to sysconf in newer C libraries, -1 if it fails.
    const long suggested = SIGSTKSZ;
    const std::size_t size = suggested > 0
                                 ? std::max(kSignalStackSize, static_cast<std::size_t>(suggested))
                                 : kSignalStackSize;
    memory_ = ::operator new(size, std::nothrow);
    if (memory_ == nullptr) return;
    stack_t stack{};
    stack.ss_sp = memory_;
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::operator delete(memory_);
        memory_ = nullptr;
    }
}

SignalStack::~SignalStack() {
    if (memory_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::operator delete(memory_);
}

CleanupHold::CleanupHold() {
    const sigset_t stop = StopSignals();
    ::pthread_sigmask(SIG_BLOCK, &stop, &cleanup.outside_hold);
}

CleanupHold::~CleanupHold() { ::pthread_sigmask(SIG_SETMASK, &cleanup.outside_hold, nullptr); }

bool PrepareCleanup(std::intptr_t folder, std::string_view name) {
    if (cleanup.armed != 0 || name.size() >= sizeof cleanup.name ||
        name.find('\0') != std::string_view::npos) {
        return false;
    }
    cleanup.folder = folder < 0 ? AT_FDCWD : static_cast<int>(folder);
    name.copy(cleanup.name, name.size());
    cleanup.name[name.size()] = '\0';
    struct sigaction on_stop {};
    on_stop.sa_handler = RemoveAndStop;
    on_stop.sa_mask = StopSignals();
    // On the thread's SignalStack where it has one: a stack overflow leaves
    // no room on its own stack.
    on_stop.sa_flags = static_cast<int>(SA_RESETHAND | SA_ONSTACK);
    // Every signal in the set: the real-time ones go by number.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (sigismember(&on_stop.sa_mask, signal_number) != 1) continue;
        struct sigaction current {};
        if (::sigaction(signal_number, nullptr, &current) != 0) continue;
        // Ignored (nohup's SIGHUP, the program's SIGPIPE) or already
        // handled by the program stays as it is.
        if (current.sa_handler != SIG_DFL) continue;
        ::sigaction(signal_number, &on_stop, nullptr);
    }
    return true;
}

void ArmCleanup() { cleanup.armed = 1; }

void DisarmCleanup() { cleanup.armed = 0; }

void RemoveArmedFile() noexcept {
    const sigset_t stop = StopSignals();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &stop, &previous);
    RemoveIfArmed();
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace linkdb2txt
