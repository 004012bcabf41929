#include "fuzz_targets.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/blowfish.h"
#include "codecs/decompressing_source.h"
#include "codecs/decrypt_payload.h"
#include "codecs/decrypting_source.h"
#include "converter/conversion.h"
#include "support/little_endian.h"
#include "testlib/stream_collection.h"
#include "testlib/string_writer.h"
#include "writer/collection_writer.h"

namespace linkdb2txt::fuzz {
namespace {

// The key the fuzzed conversions decrypt with, as the program's default.
constexpr std::string_view kKey = "quail";

ByteStream StreamOf(const std::uint8_t* data, std::size_t size) {
    ByteStream s;
    s.Write(data, size);
    s.SetPosition(0);
    return s;
}

bool DeclaresTooMuch(const std::uint8_t* payload, std::size_t size) {
    return size >= 4 && ReadLE32Signed(payload) > kMaxDeclaredSize;
}

bool SameBytes(const ByteStream& a, const ByteStream& b) {
    return a.Size() == b.Size() &&
           (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), a.Size()) == 0);
}

// The collection's own reports are the expected outcome of bad input; any
// other exception, a crash or a sanitizer report is a finding.
template <typename F>
void ExpectingReports(F&& f) {
    try {
        f();
    } catch (const Exception&) {
    }
}

// The same, telling whether f raised a report.
template <typename F>
bool Reports(F&& f) {
    try {
        f();
    } catch (const Exception&) {
        return true;
    }
    return false;
}

// Buffer sizes of the decompression stage whose edges meet the bit
// reader's 8-byte loads, the 8 KiB window and the longest match at
// different places.  The output rooms stay at a few hundred bytes and up:
// every time the room fills, the 8 KiB window moves, which for a room of a
// few bytes costs far more than the decoding (the unit tests take those).
struct LzhBuffers {
    std::size_t input;   // the stage's input buffer
    std::size_t output;  // its output room after the window
};
constexpr LzhBuffers kLzhSmallBuffers[] = {
    {1, 8193}, {8, 8191}, {9, 8192}, {61, 300}, {509, 1000}, {4093, 16384},
};
// Sizes of successive reads from the stage, taken in turn, and the largest.
constexpr std::size_t kLzhReads[] = {8193, 1, 8191, 20000, 7, 8192};
constexpr std::size_t kLzhLargestRead = 20000;
// Bytes an input to FuzzLzh decodes at most.  Under the fuzzer's
// instrumentation decoding costs some 100 ns a byte, so the time per input
// follows the declared size; a stream's structure (block headers, codes,
// matches across the window and the buffer edges above) shows within a few
// windows, and the unit tests take the long streams.
constexpr std::int32_t kLzhFuzzedSize = std::int32_t{32} << 10;

}  // namespace

int FuzzLzh(const std::uint8_t* data, std::size_t size) {
    // A larger declared size is cut to kLzhFuzzedSize; the rest of such a
    // stream is then trailing bytes, which the stage leaves unread.
    std::vector<std::uint8_t> payload(data, data + size);
    if (size >= 4 && ReadLE32Signed(data) > kLzhFuzzedSize) {
        WriteLE32(payload.data(), static_cast<std::uint32_t>(kLzhFuzzedSize));
    }
    // Stage a has the default buffers; b small ones, picked by the input's
    // length so that the fuzzer moves the buffer edges as it grows and
    // shrinks a stream.
    const LzhBuffers& small = kLzhSmallBuffers[size % std::size(kLzhSmallBuffers)];
    MemorySource compressed_a(payload);
    MemorySource compressed_b(payload);
    std::optional<DecompressingSource> a;
    std::optional<DecompressingSource> b;
    const bool made_a = !Reports([&] { a.emplace(compressed_a); });
    const bool made_b = !Reports([&] { b.emplace(compressed_b, small.input, small.output); });
    if (made_a != made_b) __builtin_trap();  // both read the same size field
    if (!made_a) return 0;
    if (a->DeclaredSize() != b->DeclaredSize()) __builtin_trap();

    // Both deliver the same bytes in reads of the same sizes, which fall
    // across their pieces at different places; every fourth step b skips
    // instead of reading.  A stage may meet a fault in a piece that the
    // other has not reached yet, so when one fails the other decodes on to
    // S, where it must fail too.
    const auto got_a = std::make_unique_for_overwrite<std::uint8_t[]>(kLzhLargestRead);
    const auto got_b = std::make_unique_for_overwrite<std::uint8_t[]>(kLzhLargestRead);
    std::size_t total = 0;
    for (std::size_t step = 0;; ++step) {
        const std::size_t n = kLzhReads[step % std::size(kLzhReads)];
        const bool skip = step % 4 == 3;
        std::size_t count_a = 0;
        std::size_t count_b = 0;
        const bool failed_a = Reports([&] { count_a = a->Read(got_a.get(), n); });
        const bool failed_b = Reports([&] {
            count_b = skip ? static_cast<std::size_t>(b->Skip(n)) : b->Read(got_b.get(), n);
        });
        if (failed_a || failed_b) {
            if (!failed_a && !Reports([&] { a->DecodeToEnd(); })) __builtin_trap();
            if (!failed_b && !Reports([&] { b->DecodeToEnd(); })) __builtin_trap();
            // A refused stream stays refused: no later read looks like the end.
            if (!Reports([&] { a->Read(got_a.get(), 1); })) __builtin_trap();
            if (!Reports([&] { b->Read(got_b.get(), 1); })) __builtin_trap();
            return 0;
        }
        if (count_a != count_b) __builtin_trap();
        if (!skip && count_a != 0 && std::memcmp(got_a.get(), got_b.get(), count_a) != 0) {
            __builtin_trap();
        }
        total += count_a;
        if (count_a < n) break;
    }
    // The end is S, and it stays the end.
    if (total != a->DeclaredSize()) __builtin_trap();
    if (a->Read(got_a.get(), 1) != 0 || b->Read(got_b.get(), 1) != 0) __builtin_trap();
    return 0;
}

int FuzzBlowfish(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;
    const std::size_t key_length = std::min<std::size_t>(data[0], size - 1);
    const std::string key(reinterpret_cast<const char*>(data + 1), key_length);
    const std::span<const std::uint8_t> stored(data + 1 + key_length, size - 1 - key_length);
    // The key schedule is most of what an input costs: every check below
    // decrypts with this one cipher, keyed once.  A key that keys none is
    // handed to each check as a key, which each refuses before any work.
    std::optional<BlowfishCipher> cipher;
    try {
        cipher.emplace(key);
    } catch (const ECodecError&) {
    }
    ByteStream payload = StreamOf(stored.data(), stored.size());
    bool decrypted = false;
    ExpectingReports([&] {
        if (cipher) {
            DecryptPayload(payload, *cipher);
        } else {
            DecryptPayload(payload, key);
        }
        decrypted = true;
    });
    if (payload.Size() > stored.size()) __builtin_trap();  // decryption only ever shortens

    // The streaming stage, through its smallest buffer and in pieces of odd
    // sizes, delivers the same bytes and refuses the same payloads, before
    // delivering any byte.
    constexpr std::size_t kPieces[] = {1, 7, 9, 255, 256, 4096, 3};
    // A buffer a few blocks past the smallest: each refill then moves the
    // held-back bytes for some new ones, not for one.
    constexpr std::size_t kBuffer = DecryptingSource::kMinBufferSize + 8 * 31;
    const auto make_stage = [&](ByteSource& source) {
        return cipher ? std::make_unique<DecryptingSource>(source, *cipher, kBuffer)
                      : std::make_unique<DecryptingSource>(source, key, kBuffer);
    };
    MemorySource source(stored);
    const auto stage = make_stage(source);
    ByteStream streamed;
    bool streamed_ok = false;
    ExpectingReports([&] {
        std::uint8_t piece[4096];
        for (std::size_t i = 0;; ++i) {
            const std::size_t want = kPieces[i % std::size(kPieces)];
            const std::size_t got = stage->Read(piece, want);
            streamed.Write(piece, got);
            if (got < want) break;
        }
        streamed_ok = true;
    });
    if (streamed_ok != decrypted) __builtin_trap();
    if (decrypted ? !SameBytes(streamed, payload) : streamed.Size() != 0) __builtin_trap();

    // ReadToEnd alone reaches the same verdict, reading the whole payload.
    MemorySource again(stored);
    const auto skipped = make_stage(again);
    bool skipped_ok = false;
    ExpectingReports([&] {
        skipped->ReadToEnd();
        skipped_ok = true;
    });
    if (skipped_ok != decrypted || (decrypted && again.Remaining() != 0)) __builtin_trap();

    // The size from the last bytes alone, as for a regular file.
    std::uint64_t plaintext = 0;
    bool sized = false;
    ExpectingReports([&] {
        const std::size_t last = std::min(stored.size(), kPadCountBytes);
        plaintext = stage->PlaintextSizeOf(stored.size(), stored.last(last));
        sized = true;
    });
    if (sized != decrypted || (decrypted && plaintext != payload.Size())) __builtin_trap();
    return 0;
}

int FuzzDirectory(const std::uint8_t* data, std::size_t size) {
    const std::string file =
        testlib::Collection(std::string_view(reinterpret_cast<const char*>(data), size));
    ByteStream source = StreamOf(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    StreamCollection streams;
    ExpectingReports([&] { streams.LoadFromStream(source); });
    for (const std::string_view name : streams.StreamNames()) {
        if (name.empty()) continue;  // reachable by no lookup, by design
        ByteStream dest;
        streams.GetStream(name, dest);
        const auto view = streams.FindStream(name);
        if (!view || view->size() != dest.Size()) __builtin_trap();
    }
    return 0;
}

int FuzzDatabase(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;
    const std::int32_t format =
        (data[0] & 1) != 0 ? testlib::kCurrentFormat : testlib::kOlderFormat;
    const std::string file = testlib::Collection(testlib::Directory(
        {{"Version", testlib::VersionStream(format)},
         {"Data", std::string(reinterpret_cast<const char*>(data + 1), size - 1)}}));
    MemorySource input({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
    testlib::StringWriter out;
    ExportCollection(input, ConversionSettings{}, out);  // a well-formed directory: must not fail
    return 0;
}

int FuzzConversion(const std::uint8_t* data, std::size_t size) {
    // Skip inputs whose compressed layer declares a large decoded size; for
    // an encrypted file that needs a look through the cipher first.
    if (size >= 2 && data[0] == 38) {
        ByteStream payload = StreamOf(data + 2, size - 2);
        if (data[1] == 42) {
            // The key never changes: keyed once for the whole run, and only
            // read after that, so each input pays for the conversion's own
            // keying alone.
            static const BlowfishCipher cipher(kKey);
            try {
                DecryptPayload(payload, cipher);
            } catch (const Exception&) {
                return 0;
            }
        }
        if (DeclaresTooMuch(payload.Data(), payload.Size())) return -1;
    }
    ConversionSettings settings;
    settings.key = kKey;
    // Read as a regular file, or (inputs of odd length) as a pipe, which
    // reads once to its end, keeps a Data before Version in memory and
    // finds a bad pad count only at the end.
    MemorySource input({data, size}, size % 2 != 0);
    ExpectingReports([&] {
        testlib::StringWriter out;
        ExportCollection(input, settings, out);
    });
    return 0;
}

}  // namespace linkdb2txt::fuzz
