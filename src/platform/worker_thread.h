// WorkerThread: the second thread a conversion may run one stage on, so
// that decoding, formatting and writing overlap on a machine with more than
// one processor.  Stages that use one hand their data over through a
// BufferRing (buffer_ring.h) and never share anything else while it runs.
#pragma once

#include <functional>
#include <thread>

namespace linkdb2txt {

class WorkerThread {
public:
    WorkerThread() = default;
    // Waits for the work to end, if it was started.
    ~WorkerThread() { Join(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs work on a new thread.  The signals that stop the program from
    // outside are blocked there, so that their handlers, which remove a
    // half-written OUTPUT, always run on the thread that holds them off
    // around its own critical steps (exit_cleanup.h).  The faults the
    // thread may raise itself (POSIX SIGSEGV, SIGBUS, SIGFPE, SIGILL) are
    // not: the kernel gives those to the thread that raised them, and the
    // handler runs there, on the thread's SignalStack.  False when no
    // thread could be made: the caller then does the work itself.  work
    // must not throw.
    bool Start(std::function<void()> work);
    // Waits for the work to end; nothing when none is running.
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;  // the running work, if any
};

}  // namespace linkdb2txt
