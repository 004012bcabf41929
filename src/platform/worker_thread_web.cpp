#include "platform/worker_thread.h"

namespace linkdb2txt {

// A page opened from a file cannot have WebAssembly threads (they need
// cross-origin isolation), so no worker is ever started: the stages that
// would hand their work to one do it themselves, one after the other, and
// write the same bytes.  The page stays responsive all the same, because
// the whole conversion runs in the page's Web Worker.
bool WorkerThread::Start(std::function<void()>) { return false; }

}  // namespace linkdb2txt
