// The system calls that OutputFile's rules for replacing OUTPUT (in
// file_io.cpp, the same on every system) are made of; file_io_posix.cpp and
// file_io_win32.cpp each define them.  A failure comes back as the system's
// own code (POSIX errno, Windows GetLastError), which ThrowOutputError turns
// into the report a plain create of OUTPUT would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_io.h"

namespace linkdb2txt::output_system {

// A few tries at a free temporary name before giving up: a collision needs
// another file of the same random name in the same folder.
inline constexpr int kCreateAttempts = 100;

// What OUTPUT is, for the choice between replacing it and writing in place.
enum class OutputKind {
    kMissing,      // nothing of that name: a new file is made
    kReplaceable,  // a plain file that a rename may replace
    kInPlace,      // anything else, or a name that cannot be looked at
};

// How one of the calls below went.
enum class Outcome {
    kDone,     // as asked
    kExists,   // the exclusive create found a file of that name
    kInPlace,  // refused in a way that writing OUTPUT in place may still get past
    kFailed,   // refused: the code says why
};

// Looks at OUTPUT, not at what a link leads to, and fills place.
OutputKind LookAtOutput(const std::string& name, OutputPlace& place);

// Opens a replaceable OUTPUT as the model whose permissions and owner the
// new file takes (POSIX: for writing, without waiting; Windows: for writing
// and deleting, as the rename will need, and for reading its access list).
Outcome OpenModel(const OutputPlace& place, FileHandle& model, int& error);

// Creates the temporary file exclusively, never opening another's file,
// and arms the cleanup for it in the same CleanupHold (exit_cleanup.h),
// whose name PrepareCleanup was given; with a model, the attributes that
// can be given at creation.
Outcome CreateTemporary(const OutputPlace& place, const std::string& temporary,
                        const FileHandle& model, FileHandle& file, int& error);

// Gives the new file what it takes over from the model after creation
// (POSIX: owner, mode and extended attributes; Windows: the access list);
// kInPlace when something cannot be given, and OUTPUT must keep it by
// being written in place.
Outcome CarryOver(const FileHandle& model, const FileHandle& file, int& error);

// Renames the closed temporary file over OUTPUT in one step, and disarms
// the cleanup in the same CleanupHold.  kInPlace where OUTPUT is held open
// by another program that lets it be written but not replaced.
Outcome RenameOver(const OutputPlace& place, const std::string& temporary, int& error);

// Opens the closed temporary file again, for reading.
Outcome OpenTemporary(const OutputPlace& place, const std::string& temporary, FileHandle& file,
                      int& error);

// Opens OUTPUT itself for writing, creating it when missing; a regular
// file is then locked for writing (waiting while another run holds the
// lock) and only then truncated.  The lock goes with the close.
Outcome OpenInPlace(const OutputPlace& place, FileHandle& file, int& error);

// A different start for the temporary names of each process and moment.
std::uint64_t RandomSeed();

// Throws the EInOutError of a system code.
[[noreturn]] void ThrowOutputError(int error);

}  // namespace linkdb2txt::output_system
