#include "support/exit_cleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>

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

// The signals that end the process from outside and are worth a cleanup:
// Ctrl+C, kill's default, and the terminal going away.  (SIGKILL cannot be
// caught; SIGQUIT is the user asking for a core dump of the process as is.)
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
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

}  // namespace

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
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        ::sigaction(signal_number, nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;
        struct sigaction on_stop {};
        on_stop.sa_handler = RemoveAndStop;
        on_stop.sa_mask = StopSignals();
        on_stop.sa_flags = static_cast<int>(SA_RESETHAND);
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
