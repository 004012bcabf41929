#include "platform/worker_thread.h"

#include <system_error>
#include <utility>

namespace linkdb2txt {

// Windows delivers Ctrl+C on a thread of its own (exit_cleanup_win32.cpp),
// so a worker needs nothing blocked.
bool WorkerThread::Start(std::function<void()> work) {
    try {
        thread_ = std::thread(std::move(work));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace linkdb2txt
