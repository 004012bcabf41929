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

    ByteCursor cursor_;  // over the bytes being read
};

// Hands the name and data of each record of a checked directory, from the
// first, to visit until it returns true.  The reads cannot fail there.
template <class Visit>
void ForEachRecord(std::span<const std::uint8_t> records, Visit visit) {
    DirectoryReader reader(records);
    while (reader.Remaining() != 0) {
        const std::string_view name = reader.Name();
        if (visit(name, reader.Data())) return;
    }
}

}  // namespace

void StreamCollection::ClearStreams() {
    records_ = {};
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

    // A codec's own failure means the file is damaged; memory that runs out
    // (std::bad_alloc) says nothing about the file and passes on untouched.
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

    const std::span<const std::uint8_t> bytes = storage_.Bytes();
    DirectoryReader reader(bytes);
    reader.Skip(kSignature.size());  // checked above
    const std::int32_t count = reader.Int32();
    // Every record is checked here, so that a damaged directory fails the
    // load; records_ grows over each one that passed, and so keeps those
    // before a failure.  The count itself backs no allocation.
    const std::size_t first = bytes.size() - reader.Remaining();
    for (std::int32_t i = 0; i < count; ++i) {
        reader.Name();  // each read throws when the record runs past the end
        reader.Data();
        records_ = bytes.subspan(first, bytes.size() - reader.Remaining() - first);
    }
}

std::optional<std::span<const std::uint8_t>> StreamCollection::FindStream(
    std::string_view name) const {
    // The first record with the name wins: a walk in directory order finds
    // it and stops.  Equal names under CompareText have equal lengths.
    std::optional<std::span<const std::uint8_t>> found;
    ForEachRecord(records_, [&](std::string_view stored, std::span<const std::uint8_t> data) {
        if (stored.size() != name.size() || CompareText(stored, name) != 0) return false;
        found = data;
        return true;
    });
    return found;
}

void StreamCollection::GetStream(std::string_view name, ByteStream& dest) const {
    if (name.empty()) return;
    if (const auto data = FindStream(name)) dest.Write(data->data(), data->size());
    dest.SetPosition(0);
}

std::vector<std::string_view> StreamCollection::StreamNames() const {
    std::vector<std::string_view> names;
    ForEachRecord(records_, [&](std::string_view name, std::span<const std::uint8_t>) {
        names.push_back(name);
        return false;
    });
    // A stable sort keeps the first of equal names ahead of the later ones,
    // and unique keeps only it, the one lookups find.
    auto less = [](std::string_view a, std::string_view b) { return CompareText(a, b) < 0; };
    auto same = [](std::string_view a, std::string_view b) { return CompareText(a, b) == 0; };
    std::stable_sort(names.begin(), names.end(), less);
    names.erase(std::unique(names.begin(), names.end(), same), names.end());
    return names;
}

void StreamCollection::ReportCorrupt() {
    if (on_corrupt_) on_corrupt_(*this);
    throw ECorruptFile(kFileIsCorrupt);
}

}  // namespace linkdb2txt
