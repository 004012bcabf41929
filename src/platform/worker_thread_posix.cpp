#include "platform/worker_thread.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

#include "platform/exit_cleanup.h"

namespace linkdb2txt {

namespace {

// The faults a thread raises itself, by the instruction it runs: they are
// delivered to that thread and no other, and the kernel ends the process
// without a handler when they are blocked there.  Left open on a worker, so
// that the stop handler removes the temporary file for them too.
constexpr int kSynchronousFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

}  // namespace

// A new thread inherits the signal mask of the thread that makes it: every
// signal but the faults is blocked for the moment of its making and
// restored after it, so that the stop signals sent from outside are taken
// by the main thread.
bool WorkerThread::Start(std::function<void()> work) {
    sigset_t blocked;
    sigset_t previous;
    sigfillset(&blocked);
    for (const int fault : kSynchronousFaults) sigdelset(&blocked, fault);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    bool started = true;
    try {
        thread_ = std::thread([work = std::move(work)] {
            // A fault that is a stack overflow needs another stack to run
            // the handler on.
            const SignalStack stack;
            work();
        });
    } catch (const std::system_error&) {
        started = false;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

}  // namespace linkdb2txt
