#include "collection/stream_collection.h"

#include <algorithm>
#include <array>

#include "codecs/blowfish.h"
#include "codecs/lzh_decoder.h"
#include "support/byte_cursor.h"
#include "support/file_io.h"
#include "support/text.h"

namespace linkdb2txt {
namespace {

constexpr std::uint8_t kCompressedMark = 38;  // '&' in byte 0
constexpr std::uint8_t kEncryptedMark = 42;   // '*' in byte 1
// The first bytes of every payload with its layers removed.  CheckSignature
// is the one place they are compared; a compressed payload's decoder is
// handed them to stop at a wrong start (see LoadPayload).
constexpr std::array<std::uint8_t, 8> kSignature = {1, 2, 3, 4, 5, 6, 7, 8};

// The smallest directory entry: a 2-byte name length and a 4-byte data
// length around an empty name and no data.  A count of entries can never
// be backed by fewer bytes than this each.
constexpr std::size_t kMinEntrySize = 6;

// The directory's fields, read through a ByteCursor.  Each read either
// delivers the whole field or fails the load with EReadError, the failure
// of a stream copy: a directory that ends early is as broken as an entry
// whose data runs past the end.
class DirectoryReader {
public:
    explicit DirectoryReader(std::span<const std::uint8_t> bytes) : cursor_(bytes) {}

    std::size_t Remaining() const { return cursor_.Remaining(); }
    void Skip(std::size_t n) { Require(cursor_.Skip(n)); }
    // A count or a length: signed 32 bits.
    std::int32_t Int32() {
        std::int32_t value = 0;
        Require(cursor_.ReadI32(value));
        return value;
    }
    // A stream's name: a uint16 length and the name's bytes.
    std::string_view Name() {
        std::string_view name;
        Require(cursor_.ReadShortText(name));
        return name;
    }
    // A stream's data: an int32 length, never negative, and the bytes.
    std::span<const std::uint8_t> Data() {
        const std::int32_t length = Int32();
        if (length < 0) throw EReadError(kStreamReadError);
        std::span<const std::uint8_t> data;
        Require(cursor_.ReadBytes(static_cast<std::size_t>(length), data));
        return data;
    }

private:
    static void Require(bool delivered) {
        if (!delivered) throw EReadError(kStreamReadError);
    }

    ByteCursor cursor_;  // over the whole decoded payload
};

}  // namespace

void StreamCollection::ClearStreams() {
    streams_.clear();
    storage_ = ByteStream();
}

void StreamCollection::LoadFromFile(const std::string& file_name) {
    std::uint8_t marks[2] = {0, 0};
    ByteStream payload;
    {
        InputFile file(file_name);
        if (file.Read(marks, sizeof marks) < sizeof marks) ReportCorrupt();
        // A payload with neither layer must start with the signature.  Its
        // first bytes are checked before the rest is read, so that a wrong
        // file (or an endless device such as /dev/zero) is refused at once.
        if (marks[0] != kCompressedMark && marks[1] != kEncryptedMark) {
            file.ReadAppend(payload, kSignature.size());
            CheckSignature(payload.Bytes());
        }
        // The whole file is copied into memory: what is loaded cannot change
        // when another program rewrites or shortens the file meanwhile.
        file.ReadRest(payload);
    }
    payload.SetPosition(0);
    LoadPayload(marks[0], marks[1], std::move(payload));
}

void StreamCollection::LoadFromStream(ByteStream& source) {
    source.SetPosition(0);
    std::uint8_t marks[2] = {0, 0};
    if (source.Read(marks, sizeof marks) < sizeof marks) ReportCorrupt();
    ByteStream payload;
    payload.CopyFrom(source, static_cast<std::int64_t>(source.Size() - 2));
    payload.SetPosition(0);
    LoadPayload(marks[0], marks[1], std::move(payload));
}

void StreamCollection::LoadPayload(std::uint8_t compression_mark,
                                   std::uint8_t encryption_mark, ByteStream payload) {
    const bool compressed = compression_mark == kCompressedMark;
    const bool encrypted = encryption_mark == kEncryptedMark;
    std::string candidate_key = key_;

    if (encrypted) {
        if (on_ask_for_key_) on_ask_for_key_(*this, candidate_key);
        try {
            DecryptPayload(payload, candidate_key);
        } catch (const Exception&) {
            ReportCorrupt();
        }
    }
    // The signature is checked where the directory is read; a compressed
    // payload's already as soon as its first bytes are decoded, by the
    // decoder, which then stops: a wrong start settles the outcome, and the
    // declared size may be large.
    payload.SetPosition(0);
    ByteStream decoded;
    if (compressed) {
        try {
            DecompressPayload(payload, decoded, kSignature);
        } catch (const Exception&) {
            ReportCorrupt();
        }
        payload = ByteStream();  // free the compressed bytes before the directory is read
    } else {
        decoded = std::move(payload);
    }
    ReadDirectory(std::move(decoded));

    key_ = std::move(candidate_key);
    compressed_ = compressed;
    encrypted_ = encrypted;
}

void StreamCollection::CheckSignature(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kSignature.size() ||
        !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
        ReportCorrupt();
    }
}

void StreamCollection::ReadDirectory(ByteStream decoded) {
    CheckSignature(decoded.Bytes());
    ClearStreams();
    storage_ = std::move(decoded);

    DirectoryReader reader(storage_.Bytes());
    reader.Skip(kSignature.size());  // checked above
    try {
        const std::int32_t count = reader.Int32();
        if (count > 0) {
            // Never trust the count for an allocation: reserve only what the
            // remaining bytes could hold.
            streams_.reserve(std::min(static_cast<std::size_t>(count),
                                      reader.Remaining() / kMinEntrySize));
        }
        for (std::int32_t i = 0; i < count; ++i) {
            const std::string_view name = reader.Name();
            const std::span<const std::uint8_t> data = reader.Data();
            streams_.push_back({name, data});
        }
    } catch (...) {
        // The entries read before the failure stay, as a list.
        SortAndDropDuplicates();
        throw;
    }
    SortAndDropDuplicates();
}

void StreamCollection::SortAndDropDuplicates() {
    // Stable order keeps the first of several entries with the same name
    // (compared without case) ahead of the others, and only it is kept.
    auto less = [](const StoredStream& a, const StoredStream& b) {
        return CompareText(a.name, b.name) < 0;
    };
    std::stable_sort(streams_.begin(), streams_.end(), less);
    auto same = [](const StoredStream& a, const StoredStream& b) {
        return CompareText(a.name, b.name) == 0;
    };
    streams_.erase(std::unique(streams_.begin(), streams_.end(), same), streams_.end());
}

std::optional<std::span<const std::uint8_t>> StreamCollection::FindStream(
    std::string_view name) const {
    const auto it = std::lower_bound(
        streams_.begin(), streams_.end(), name,
        [](const StoredStream& s, std::string_view n) { return CompareText(s.name, n) < 0; });
    if (it == streams_.end() || CompareText(it->name, name) != 0) return std::nullopt;
    return it->data;
}

void StreamCollection::GetStream(std::string_view name, ByteStream& dest) const {
    if (name.empty()) return;
    if (const auto data = FindStream(name)) dest.Write(data->data(), data->size());
    dest.SetPosition(0);
}

std::vector<std::string_view> StreamCollection::StreamNames() const {
    std::vector<std::string_view> names;
    names.reserve(streams_.size());
    for (const auto& s : streams_) names.push_back(s.name);
    return names;
}

void StreamCollection::ReportCorrupt() {
    if (on_corrupt_) on_corrupt_(*this);
    throw ECorruptFile(kFileIsCorrupt);
}

}  // namespace linkdb2txt
