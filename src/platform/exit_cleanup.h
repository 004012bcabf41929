// The one file the process must not leave behind when it is stopped: the
// temporary file that becomes OUTPUT once it is complete (OutputFile in
// file_io.h).  What ends the process -- POSIX: every signal whose default
// action ends it, except SIGKILL and SIGSTOP, which cannot be caught (Ctrl+C,
// kill, a closed terminal, SIGQUIT, SIGXCPU at a CPU limit, a timer's
// SIGALRM, ...), the process still ending by that signal; Windows: Ctrl+C,
// Ctrl+Break, a closed console, logoff, shutdown -- removes it first, and so
// does the program's last resort, std::terminate (cli.h).  A signal handler can reach
// nothing but global state, so the name waits in a fixed buffer, filled
// before the file is created; that buffer and a flag are the program's only
// mutable globals.  One such file at a time.  The stop signals from outside
// reach the main thread alone (workers block them, worker_thread.h); a
// fault reaches the thread that raised it, whose SignalStack the handler
// runs on.
#pragma once

#include <cstdint>
#include <string_view>

namespace linkdb2txt {

// While an object of this class lives, the handlers cannot run: POSIX
// blocks those signals (a signal that comes meanwhile is handled when
// the object goes), Windows holds the lock the console handler takes.  The
// file is created, renamed and removed inside one, together with the flag
// that says it exists, so that a handler never finds a file without its
// name or a name whose file is gone.  Holds do not nest, and nothing inside
// one may take memory: when an allocation fails so badly that it ends in
// std::terminate, the last resort calls RemoveArmedFile, which on Windows
// takes the hold's lock.
class CleanupHold {
public:
    CleanupHold();
    ~CleanupHold();
    CleanupHold(const CleanupHold&) = delete;
    CleanupHold& operator=(const CleanupHold&) = delete;
};

// Before the file is created, outside a hold (this takes memory, which a
// hold must not): copies name into the fixed buffer and installs the
// handlers.  name is relative to folder, the system's handle of an open
// folder (POSIX: its descriptor), or as it is when folder is -1.  A signal that the process ignores
// (nohup's SIGHUP, SIGINT of a background job) stays ignored.  False when the name does not fit the
// buffer, or when another file is armed: the caller then makes no
// temporary file.
bool PrepareCleanup(std::intptr_t folder, std::string_view name);

// Under a hold, once the prepared file exists: the handlers remove it from
// now on.
void ArmCleanup();

// Under a hold, once the file has been renamed or removed: the handlers
// leave the name alone.
void DisarmCleanup();

// An alternate stack for the stop handler on the thread that makes it, for
// as long as the object lives: a thread that overflows its own stack (a
// small `ulimit -s`) gets SIGSEGV with no room left to run a handler on
// it, and the temporary file would stay.  Every thread that may fault makes
// one first: the main function and each WorkerThread.  Where no memory can
// be had for it, the handler runs on the thread's own stack, as without.
// Windows: nothing to do (a stack overflow there raises no handler of the
// program's; the console handler runs on a thread of its own).
class SignalStack {
public:
    SignalStack();
    ~SignalStack();
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

private:
    // The stack given to the system, or none (always none where the
    // platform has no signals to run a handler for).
    [[maybe_unused]] void* memory_ = nullptr;
};

// Removes the armed file, if any, and disarms; takes no memory and may run
// in a signal handler or in std::terminate.  The last resort calls it.
void RemoveArmedFile() noexcept;

}  // namespace linkdb2txt
