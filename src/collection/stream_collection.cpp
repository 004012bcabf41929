#include "collection/stream_collection.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codecs/blowfish.h"
#include "codecs/lzh_decoder.h"
#include "support/file_io.h"
#include "support/little_endian.h"
#include "support/text.h"

namespace linkdb2txt {
namespace {

constexpr std::uint8_t kCompressedMark = 38;  // '&' in byte 0
constexpr std::uint8_t kEncryptedMark = 42;   // '*' in byte 1
constexpr std::array<std::uint8_t, 8> kSignature = {1, 2, 3, 4, 5, 6, 7, 8};

// The smallest directory entry: a 2-byte name length and a 4-byte data
// length around an empty name and no data.  A count of entries can never
// be backed by fewer bytes than this each.
constexpr std::size_t kMinEntrySize = 6;

// Sequential reads over the decoded directory.  Each read either delivers
// all its bytes or fails the load with EReadError: a directory that ends
// early is as broken as an entry whose data runs past the end.
class DirectoryReader {
public:
    explicit DirectoryReader(std::span<const std::uint8_t> bytes, std::size_t position)
        : bytes_(bytes), position_(position) {}

    std::size_t Remaining() const {
        return position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    }
    std::span<const std::uint8_t> Take(std::size_t n) {
        if (n > Remaining()) throw EReadError(kStreamReadError);
        const auto part = bytes_.subspan(position_, n);
        position_ += n;
        return part;
    }
    std::uint16_t U16() { return ReadLE16(Take(2).data()); }
    std::int32_t I32() { return ReadLE32Signed(Take(4).data()); }

private:
    std::span<const std::uint8_t> bytes_;  // the whole decoded payload
    std::size_t position_;                 // next byte to read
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
            CheckSignature(payload);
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

void StreamCollection::LoadPayload(std::uint8_t compression_mark, std::uint8_t encryption_mark,
                             ByteStream payload) {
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

void StreamCollection::CheckSignature(const ByteStream& stream) {
    if (stream.Size() < kSignature.size() ||
        std::memcmp(stream.Data(), kSignature.data(), kSignature.size()) != 0) {
        ReportCorrupt();
    }
}

void StreamCollection::ReadDirectory(ByteStream decoded) {
    CheckSignature(decoded);
    ClearStreams();
    storage_ = std::move(decoded);

    DirectoryReader reader(storage_.Bytes(), kSignature.size());
    try {
        const std::int32_t count = reader.I32();
        if (count > 0) {
            // Never trust the count for an allocation: reserve only what the
            // remaining bytes could hold.
            streams_.reserve(std::min(static_cast<std::size_t>(count),
                                      reader.Remaining() / kMinEntrySize));
        }
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint16_t name_length = reader.U16();
            const auto name = reader.Take(name_length);
            const std::int32_t data_length = reader.I32();
            if (data_length < 0) throw EReadError(kStreamReadError);
            const auto data = reader.Take(static_cast<std::size_t>(data_length));
            streams_.push_back(
                {std::string_view(reinterpret_cast<const char*>(name.data()), name.size()), data});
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

std::optional<std::span<const std::uint8_t>> StreamCollection::FindStream(std::string_view name) const {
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
