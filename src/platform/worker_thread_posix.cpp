#include "platform/worker_thread.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

namespace linkdb2txt {

// A new thread inherits the signal mask of the thread that makes it: every
// signal is blocked for the moment of its making and restored after it.
bool WorkerThread::Start(std::function<void()> work) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    bool started = true;
    try {
        thread_ = std::thread(std::move(work));
    } catch (const std::system_error&) {
        started = false;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

}  // namespace linkdb2txt
