// The failure both payload codecs raise.  Its message never reaches the user:
// the collection turns any codec failure into its own "File is corrupt.".
#pragma once

#include "support/exceptions.h"

namespace linkdb2txt {

LINKDB2TXT_EXCEPTION_CLASS(ECodecError, Exception);

// Message of every inconsistency in a compressed payload.
inline constexpr const char* kCompressedFileCorrupt = "Compressed file is corrupt";

// The rule of the -lh5- format that a refused stream breaks.  The user is
// told only that the file is corrupt; the rule says, to tests and to a
// reader of docs/robustness.md, which check refused it.
enum class LzhFault {
    kSizeFieldCut,         // the payload is shorter than its 4-byte size field
    kCountPastAlphabet,    // a code's symbol count is larger than its alphabet
    kZeroRunPastAlphabet,  // a run of zero code lengths reaches past the alphabet
    kNoPrefixCode,         // code lengths that make no complete prefix code (one
                           // above 16, more codes than fit, or fewer)
    kNoSymbolReached,      // a lookup walks the code without reaching a symbol
    kStreamCut,            // bits needed past the true end of the stream
};

// A compressed stream that no encoder makes: ECodecError with the rule it
// breaks.
class ECompressedStreamCorrupt : public ECodecError {
public:
    explicit ECompressedStreamCorrupt(LzhFault fault)
        : ECodecError(kCompressedFileCorrupt), fault_(fault) {}
    LzhFault Fault() const { return fault_; }

private:
    LzhFault fault_;  // the rule the stream breaks
};

// The rule of the Blowfish layer that a payload or key breaks.
enum class BlowfishFault {
    kEmptyKey,             // the key's length counts as 0 (the key schedule uses it modulo 256)
    kPadCountPastPayload,  // the last decrypted byte counts more pad bytes than the payload has
};

// A key or an encrypted payload the cipher cannot take: ECodecError with
// the rule it breaks.
class EBlowfishFailure : public ECodecError {
public:
    EBlowfishFailure(BlowfishFault fault, const char* message)
        : ECodecError(message), fault_(fault) {}
    BlowfishFault Fault() const { return fault_; }

private:
    BlowfishFault fault_;  // the rule the key or payload breaks
};

// Raised by every part of the -lh5- decoder that meets a stream no encoder
// makes.
[[noreturn]] inline void ThrowCompressedFileCorrupt(LzhFault fault) {
    throw ECompressedStreamCorrupt(fault);
}

}  // namespace linkdb2txt
