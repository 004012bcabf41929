#include "support/process.h"

#include <signal.h>

namespace linkdb2txt {

void IgnoreOutputSignals() {
    // By default SIGPIPE (a pipe without reader) and SIGXFSZ (a write over
    // RLIMIT_FSIZE) kill the process without a word.  Ignored, they turn
    // into EPIPE and EFBIG from write().
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace linkdb2txt
