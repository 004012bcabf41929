#include "testlib/stream_collection.h"

#include <algorithm>

#include "platform/file_io.h"
#include "support/text.h"

namespace linkdb2txt {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    // Equal names under CompareText have equal lengths.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

// Keeps the first record of each name.  The streams of an earlier load go
// once the new directory's first record arrives, and the records that
// arrived stay when the load fails further on.
class KeepEveryStream final : public RecordVisitor {
public:
    explicit KeepEveryStream(std::vector<std::pair<std::string, ByteStream>>& streams)
        : streams_(streams) {}

    RecordUse Want(std::string_view name) override {
        Start();
        for (const auto& [stored, data] : streams_) {
            if (SameName(stored, name)) return RecordUse::kPassOver;
        }
        streams_.emplace_back(std::string(name), ByteStream());
        return RecordUse::kReadNow;
    }
    void Read(ByteSource& data, std::uint64_t length) override {
        ByteStream& stream = streams_.back().second;
        AppendFrom(data, stream, length);
        stream.SetPosition(0);
    }
    void ReadLater(ByteSource&, std::uint64_t) override {}  // never asked for
    // Called once the load succeeded: an empty directory empties too.
    void Start() {
        if (started_) return;
        started_ = true;
        streams_.clear();
    }

private:
    std::vector<std::pair<std::string, ByteStream>>& streams_;  // the collection's streams
    bool started_ = false;                                      // the old streams are gone
};

}  // namespace

void StreamCollection::LoadFromFile(const std::string& file_name) {
    InputFile file(file_name);
    Load(file);
}

void StreamCollection::LoadFromStream(ByteStream& source) {
    MemorySource input(source.Bytes());
    Load(input);
}

void StreamCollection::Load(InputSource& input) {
    CollectionOptions options;
    options.key = key_;
    if (on_ask_for_key_) {
        options.ask_for_key = [this](std::string& key) { on_ask_for_key_(*this, key); };
    }
    if (on_corrupt_) options.on_corrupt = [this] { on_corrupt_(*this); };
    KeepEveryStream visitor(streams_);
    const CollectionLayers layers = ReadCollection(input, options, visitor);
    visitor.Start();
    key_ = layers.key;
    compressed_ = layers.compressed;
    encrypted_ = layers.encrypted;
}

std::optional<std::span<const std::uint8_t>> StreamCollection::FindStream(
    std::string_view name) const {
    for (const auto& [stored, data] : streams_) {
        if (SameName(stored, name)) return data.Bytes();
    }
    return std::nullopt;
}

void StreamCollection::GetStream(std::string_view name, ByteStream& dest) const {
    if (name.empty()) return;
    if (const auto data = FindStream(name)) dest.Write(data->data(), data->size());
    dest.SetPosition(0);
}

std::vector<std::string_view> StreamCollection::StreamNames() const {
    std::vector<std::string_view> names;
    for (const auto& [stored, data] : streams_) names.push_back(stored);
    std::sort(names.begin(), names.end(),
              [](std::string_view a, std::string_view b) { return CompareText(a, b) < 0; });
    return names;
}

}  // namespace linkdb2txt
