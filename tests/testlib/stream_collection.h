// A collection loaded whole into memory, to be looked up by name: the
// operations the tests and the fuzz targets check the format with.  It
// reads through CollectionReader like the converter, keeping the first
// record of each name; the program itself never keeps a record, so this
// lives with the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collection/collection_reader.h"
#include "support/byte_stream.h"

namespace linkdb2txt {

class StreamCollection;

// Asked for the key of an encrypted file; key holds the current Key on
// entry and the key to use on return.
using StreamCollectionKeyPrompt = std::function<void(StreamCollection& sender, std::string& key)>;
// Told that the file being loaded is damaged, just before ECorruptFile.
using StreamCollectionCorruptNotice = std::function<void(StreamCollection& sender)>;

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

    void SetOnAskForKey(StreamCollectionKeyPrompt handler) { on_ask_for_key_ = std::move(handler); }
    void SetOnCorrupt(StreamCollectionCorruptNotice handler) { on_corrupt_ = std::move(handler); }

    // Drops every stored stream.
    void ClearStreams() { streams_.clear(); }
    // Loads a collection file; EFOpenError when it cannot be opened.
    void LoadFromFile(const std::string& file_name);
    // Loads a collection from the whole of source (its position is ignored).
    void LoadFromStream(ByteStream& source);
    // Loads a collection from an input, read as the converter reads it.
    void Load(InputSource& input);

    // Copies the named stream (case-insensitive; of equal names the first
    // in the directory) into dest at dest's position, then sets dest's
    // position to 0 whether or not the name was found.  An empty name does
    // nothing at all.
    void GetStream(std::string_view name, ByteStream& dest) const;
    // The named stream's bytes without a copy; empty optional when no
    // stream has that name.  Valid until the next load or ClearStreams.
    std::optional<std::span<const std::uint8_t>> FindStream(std::string_view name) const;
    // The names a lookup can tell apart, sorted without case.
    std::vector<std::string_view> StreamNames() const;

private:
    bool compressed_ = true;                    // last load's compression mark was set
    bool encrypted_ = false;                    // last load's encryption mark was set
    std::string key_;                           // decryption key
    StreamCollectionKeyPrompt on_ask_for_key_;  // optional key prompt
    StreamCollectionCorruptNotice on_corrupt_;  // optional damage notice
    std::vector<std::pair<std::string, ByteStream>>
        streams_;  // first of each name, in directory order
};

}  // namespace linkdb2txt
