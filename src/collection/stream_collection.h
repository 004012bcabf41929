// A stream collection: one file holding any number of named byte streams,
// optionally compressed and optionally encrypted as a whole.
//
// File layout (integers little-endian):
//   byte 0   compression mark: 38 ('&') = payload compressed, else stored
//   byte 1   encryption mark:  42 ('*') = payload encrypted, else plain
//   rest     payload
// With both layers removed (encryption is the outer one) the payload is the
// directory:
//   8 bytes  signature 01 02 03 04 05 06 07 08
//   int32    number of streams N
//   N times: uint16 name length L, L name bytes, int32 data length D, D bytes
//
// Loading checks every record and keeps the decoded payload as it is; a
// lookup walks the records again.  No table is built per stream: a few
// bytes can declare millions of records, and the program asks for two
// names only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/byte_stream.h"
#include "support/exceptions.h"

namespace linkdb2txt {

// The collection's own failure: the file is damaged.
LINKDB2TXT_EXCEPTION_CLASS(ECorruptFile, Exception);
inline constexpr const char* kFileIsCorrupt = "File is corrupt.";

class StreamCollection;

// Asked for the key of an encrypted file; key holds the current Key on
// entry and the key to use on return.
using KeyPrompt = std::function<void(StreamCollection& sender, std::string& key)>;
// Told that the file being loaded is damaged, just before ECorruptFile.
using CorruptNotice = std::function<void(StreamCollection& sender)>;

class StreamCollection {
public:
    StreamCollection() = default;
    StreamCollection(const StreamCollection&) = delete;
    StreamCollection& operator=(const StreamCollection&) = delete;

    // True when the last loaded file was compressed; true before any load.
    bool Compressed() const { return compressed_; }
    // True when the last loaded file was encrypted; false before any load.
    bool Encrypted() const { return encrypted_; }
    // The key to decrypt with; after a successful load, the key that was used.
    const std::string& Key() const { return key_; }
    void SetKey(std::string key) { key_ = std::move(key); }

    void SetOnAskForKey(KeyPrompt handler) { on_ask_for_key_ = std::move(handler); }
    void SetOnCorrupt(CorruptNotice handler) { on_corrupt_ = std::move(handler); }

    // Drops every stored stream.
    void ClearStreams();
    // Loads a collection file; EFOpenError when it cannot be opened.
    void LoadFromFile(const std::string& file_name);
    // Loads a collection from the whole of source (its position is ignored).
    void LoadFromStream(ByteStream& source);

    // Copies the named stream (case-insensitive; of equal names the first
    // in the directory) into dest at dest's position, then sets dest's
    // position to 0 whether or not the name was found.  An empty name does
    // nothing at all.
    void GetStream(std::string_view name, ByteStream& dest) const;
    // The named stream's bytes without a copy, found as GetStream finds
    // them; valid until the next load or ClearStreams.  Empty optional when
    // no stream has that name.  Walks the directory: one pass per call.
    std::optional<std::span<const std::uint8_t>> FindStream(std::string_view name) const;
    // The names a lookup can tell apart: of equal names (compared without
    // case) the first, sorted without case.  Built anew on each call, for
    // tests and fuzzing; lookups never need it.
    std::vector<std::string_view> StreamNames() const;

private:
    void LoadPayload(std::uint8_t compression_mark, std::uint8_t encryption_mark,
                     ByteStream payload);
    // Fails the load as corrupt unless bytes start with the signature.
    void CheckSignature(std::span<const std::uint8_t> bytes);
    // Keeps the decoded payload and checks its signature and every record;
    // EReadError at the first record that runs past the end.
    void ReadDirectory(ByteStream decoded);
    [[noreturn]] void ReportCorrupt();

    bool compressed_ = true;             // last load's compression mark was set
    bool encrypted_ = false;             // last load's encryption mark was set
    std::string key_;                    // decryption key
    KeyPrompt on_ask_for_key_;           // optional key prompt
    CorruptNotice on_corrupt_;           // optional damage notice
    ByteStream storage_;                 // decoded payload: signature, count, records
    // The records of storage_ that passed the checks of ReadDirectory, back
    // to back: all of them, or those before the one that failed.
    std::span<const std::uint8_t> records_;
};

}  // namespace linkdb2txt
