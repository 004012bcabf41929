#include "platform/exit_cleanup.h"

namespace linkdb2txt {

// In the page nothing stops the process from outside (a cancelled
// conversion ends the whole Web Worker, and its file system with it), and
// the export goes to the page as it is made, never to a file of the
// worker's: there is no temporary file to remove.

CleanupHold::CleanupHold() = default;
CleanupHold::~CleanupHold() = default;

// No handlers to arm: the caller then makes no temporary file.
bool PrepareCleanup(std::intptr_t, std::string_view) { return false; }

void ArmCleanup() {}

void DisarmCleanup() {}

void RemoveArmedFile() noexcept {}

// No signals in a page: no stack to give their handler.
SignalStack::SignalStack() = default;
SignalStack::~SignalStack() = default;

}  // namespace linkdb2txt
