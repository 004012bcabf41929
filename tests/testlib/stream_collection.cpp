#include "testlib/stream_collection.h"

#include <algorithm>
#include <utility>

#include "platform/file_io.h"
#include "support/text.h"

namespace linkdb2txt {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    // Equal names under CompareText have equal lengths.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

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
    CollectionReader reader(input, options);
    // The streams of an earlier load go once the new directory's first
    // record arrives, and the records that arrived stay when the load
    // fails further on.
    bool started = false;
    const auto start = [&] {
        if (!started) streams_.clear();
        started = true;
    };
    try {
        const PayloadMarks marks = reader.Marks();
        if (marks.encrypted && on_ask_for_key_) {
            std::string key = key_;
            on_ask_for_key_(*this, key);
            reader.SetKey(std::move(key));
        }
        while (const auto record = reader.NextRecord()) {
            start();
            const bool known = std::any_of(streams_.begin(), streams_.end(), [&](const auto& s) {
                return SameName(s.first, record->name);
            });
            if (known) continue;
            streams_.emplace_back(std::string(record->name), ByteStream());
            ByteStream& stream = streams_.back().second;
            AppendFrom(reader.RecordBytes(), stream, record->place.length);
            stream.SetPosition(0);
        }
        reader.Finish();
        start();  // an empty directory empties too
        key_ = reader.Key();
        compressed_ = marks.compressed;
        encrypted_ = marks.encrypted;
    } catch (const ECorruptFile&) {
        if (on_corrupt_) on_corrupt_(*this);
        throw;
    }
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
