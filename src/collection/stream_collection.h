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

    // Copies the named stream (case-insensitive) into dest at dest's
    // position, then sets dest's position to 0 whether or not the name was
    // found.  An empty name does nothing at all.
    void GetStream(std::string_view name, ByteStream& dest) const;
    // The named stream's bytes without a copy; valid until the next load or
    // ClearStreams.  Empty optional when no stream has that name.
    std::optional<std::span<const std::uint8_t>> FindStream(std::string_view name) const;
    // Names of the stored streams in list order (sorted, case-insensitive).
    std::vector<std::string_view> StreamNames() const;

private:
    // One stored stream: views into storage_, which owns the bytes.
    struct StoredStream {
        std::string_view name;             // as spelled in the directory
        std::span<const std::uint8_t> data;  // the stream's contents
    };

    void LoadPayload(std::uint8_t compression_mark, std::uint8_t encryption_mark,
                     ByteStream payload);
    // Fails the load as corrupt unless bytes start with the signature.
    void CheckSignature(std::span<const std::uint8_t> bytes);
    void ReadDirectory(ByteStream decoded);
    void SortAndDropDuplicates();
    [[noreturn]] void ReportCorrupt();

    bool compressed_ = true;             // last load's compression mark was set
    bool encrypted_ = false;             // last load's encryption mark was set
    std::string key_;                    // decryption key
    KeyPrompt on_ask_for_key_;           // optional key prompt
    CorruptNotice on_corrupt_;           // optional damage notice
    ByteStream storage_;                 // decoded payload that streams_ point into
    std::vector<StoredStream> streams_;  // sorted by CompareText, names unique
};

}  // namespace linkdb2txt
