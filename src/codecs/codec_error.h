// The failure both payload codecs raise.  Its message never reaches the user:
// the collection turns any codec failure into its own "File is corrupt.".
#pragma once

#include "support/exceptions.h"

namespace linkdb2txt {

LINKDB2TXT_EXCEPTION_CLASS(ECodecError, Exception);

// Message of every inconsistency in a compressed payload.
inline constexpr const char* kCompressedFileCorrupt = "Compressed file is corrupt";

// Raised by every part of the -lh5- decoder that meets a stream no encoder
// makes.
[[noreturn]] inline void ThrowCompressedFileCorrupt() { throw ECodecError(kCompressedFileCorrupt); }

}  // namespace linkdb2txt
