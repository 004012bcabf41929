// The layers of one pass through a collection's payload, outermost first:
// the decryption (if marked), the decompression (if marked) and, when the
// pass may use threads, the read-ahead that decodes them ahead of the
// directory, and a second one between the two layers when there are both,
// so that decrypting and decoding run beside each other (each costs about
// as much as all the rest of a conversion).  Built anew for a second pass
// over a regular file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "codecs/blowfish.h"
#include "codecs/decompressing_source.h"
#include "codecs/decrypting_source.h"
#include "collection/read_ahead_source.h"
#include "support/byte_source.h"

namespace linkdb2txt {

// Which layers a payload carries, as its marks say.
struct PayloadMarks {
    bool compressed = false;  // the compression mark was set
    bool encrypted = false;   // the encryption mark was set
    // Whether any layer is to be taken off.
    bool Layered() const { return compressed || encrypted; }
};

// Some 18 KiB (the decoder's tables and window, the decryption's key
// schedule), always made on the heap: a thread's stack may be as small as
// 16 KiB (`ulimit -s`).
class PayloadLayers {
public:
    // Decrypts with cipher, keyed once for every pass, or, where the key
    // keys none, with key, whose failure then waits for the first byte.
    // check_pad, when set, looks at the decryption before anything is read
    // through it.  read_ahead: the layers are decoded on a second thread
    // (the layers cost as much as everything after them).
    PayloadLayers(ByteSource& raw, PayloadMarks marks, const BlowfishCipher* cipher,
                  const std::string& key, bool read_ahead,
                  const std::function<void(const DecryptingSource&)>& check_pad = {});

    // The payload with the layers off.
    ByteSource& Top() { return *top_; }
    // Its exact length where a layer declares it.
    std::optional<std::uint64_t> DeclaredSize() const;
    // Each layer's verdict on the bytes the directory did not need: a
    // compressed stream is decoded on to its declared size, an encrypted
    // one read on to its pad count, unless that was checked already.
    void Finish(bool pad_checked);
    // Stops the reading ahead: the source below is the caller's again.
    void StopReadingAhead();

private:
    std::optional<DecryptingSource> decrypting_;        // the outer layer, when encrypted
    std::optional<ReadAheadSource> decrypted_ahead_;    // reads it ahead of the inner one, if
                                                        // asked and there are both
    std::optional<DecompressingSource> decompressing_;  // the inner layer, when compressed
    std::optional<ReadAheadSource> read_ahead_;         // reads the last layer ahead, if asked
    ByteSource* top_ = nullptr;                         // the last of them, or the raw payload
};

}  // namespace linkdb2txt
