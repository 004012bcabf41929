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

namespace {

// An input that keeps its first bytes as they pass: the marks, which say
// what layers a loaded file had, also when it is a pipe.
class MarksSeen final : public InputSource {
public:
    explicit MarksSeen(InputSource& input) : input_(input) {}

    std::size_t Read(std::uint8_t* destination, std::size_t n) override {
        const std::uint64_t at = input_.Position();
        const std::size_t got = input_.Read(destination, n);
        for (std::size_t i = 0; i < got && at + i < kMarkBytes; ++i) {
            marks_[static_cast<std::size_t>(at) + i] = destination[i];
        }
        return got;
    }
    std::uint64_t Skip(std::uint64_t n) override { return input_.Skip(n); }
    std::optional<std::uint64_t> Size() const override { return input_.Size(); }
    std::uint64_t Position() const override { return input_.Position(); }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* destination, std::size_t n) override {
        return input_.ReadAt(offset, destination, n);
    }
    void SeekTo(std::uint64_t offset) override { input_.SeekTo(offset); }
    bool Unchanged() const override { return input_.Unchanged(); }

    PayloadMarks Marks() const { return MarksOf(marks_); }

private:
    InputSource& input_;                       // the collection file
    std::uint8_t marks_[kMarkBytes] = {0, 0};  // its first bytes, once read
};

}  // namespace

void StreamCollection::Load(InputSource& input) {
    // The key is asked for before the load, where the marks can be looked
    // at first (a file, not a pipe), and only for an encrypted file.
    std::string key = key_;
    std::uint8_t marks[kMarkBytes] = {0, 0};
    if (on_ask_for_key_ && input.Size() && input.ReadAt(0, marks, kMarkBytes) == kMarkBytes &&
        MarksOf(marks).encrypted) {
        on_ask_for_key_(*this, key);
    }
    MarksSeen seen(input);
    CollectionOptions options;
    options.key = key;
    CollectionReader reader(seen, options);
    // The streams of an earlier load go once the new directory's first
    // record arrives, and the records that arrived stay when the load
    // fails further on.
    bool started = false;
    const auto start = [&] {
        if (!started) streams_.clear();
        started = true;
    };
    try {
        while (const auto record = reader.NextRecord()) {
            start();
            if (FindStream(record->name)) continue;  // the first of a name stays
            streams_.emplace_back(std::string(record->name), ByteStream());
            ByteStream& stream = streams_.back().second;
            AppendFrom(reader.RecordBytes(), stream, record->place.length);
            stream.SetPosition(0);
        }
        reader.Finish();
    } catch (const ECorruptFile&) {
        if (on_corrupt_) on_corrupt_(*this);
        throw;
    }
    start();  // an empty directory empties too
    key_ = key;
    compressed_ = seen.Marks().compressed;
    encrypted_ = seen.Marks().encrypted;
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
