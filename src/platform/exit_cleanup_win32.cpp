#include "platform/exit_cleanup.h"

#include <windows.h>

#include <string>

#include "platform/file_name_win32.h"
#include "platform/wide_string_win32.h"

namespace linkdb2txt {
namespace {

// The longest name Windows takes ("\\?\" names), in UTF-16 units, with the
// terminator.
constexpr std::size_t kMaxWideName = 32768;

// What the console handler reads; filled before it can need it.
struct CleanupState {
    wchar_t name[kMaxWideName];  // the file to remove, ending in NUL
    volatile LONG armed;         // 1 while the named file exists
    SRWLOCK lock;                // taken by a CleanupHold and by the handler
    bool handler_installed;      // SetConsoleCtrlHandler has been called
};

CleanupState cleanup{{}, 0, SRWLOCK_INIT, false};

void RemoveIfArmed() {
    // The program's own handle is open with FILE_SHARE_DELETE: the file
    // goes when that handle closes, at the latest as the process ends.
    if (cleanup.armed != 0) ::DeleteFileW(cleanup.name);
    cleanup.armed = 0;
}

// Runs on a thread of its own that the system starts for the event.  The
// lock is kept: the process is ending, and the main thread, should it get
// as far as its next hold, waits there instead of renaming or reporting.
BOOL WINAPI RemoveOnConsoleEvent(DWORD /*event*/) {
    ::AcquireSRWLockExclusive(&cleanup.lock);
    RemoveIfArmed();
    return FALSE;  // on to the system's handler, which ends the process
}

}  // namespace

SignalStack::SignalStack() = default;

SignalStack::~SignalStack() = default;

CleanupHold::CleanupHold() { ::AcquireSRWLockExclusive(&cleanup.lock); }

CleanupHold::~CleanupHold() { ::ReleaseSRWLockExclusive(&cleanup.lock); }

bool PrepareCleanup(std::intptr_t /*folder*/, std::string_view name) {
    // The name as the file calls take it: past MAX_PATH in its \\?\ form.
    const std::wstring wide = FileApiName(std::string(name));
    if (cleanup.armed != 0 || wide.size() >= kMaxWideName ||
        wide.find(L'\0') != std::wstring::npos) {
        return false;
    }
    wide.copy(cleanup.name, wide.size());
    cleanup.name[wide.size()] = L'\0';
    // A process started with Ctrl+C ignored is not sent the event at all.
    if (!cleanup.handler_installed) {
        cleanup.handler_installed = ::SetConsoleCtrlHandler(RemoveOnConsoleEvent, TRUE) != 0;
    }
    return true;
}

void ArmCleanup() { cleanup.armed = 1; }

void DisarmCleanup() { cleanup.armed = 0; }

void RemoveArmedFile() noexcept {
    ::AcquireSRWLockExclusive(&cleanup.lock);
    RemoveIfArmed();
    ::ReleaseSRWLockExclusive(&cleanup.lock);
}

}  // namespace linkdb2txt
