#include "fuzz_targets.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "codecs/blowfish.h"
#include "codecs/decrypting_source.h"
#include "codecs/lzh_decoder.h"
#include "codecs/lzh_sink_decoder.h"
#include "collection/stream_collection.h"
#include "converter/conversion.h"
#include "support/little_endian.h"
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
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), a.Size()) == 0);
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

}  // namespace

int FuzzLzh(const std::uint8_t* data, std::size_t size) {
    if (DeclaresTooMuch(data, size)) return -1;
    ByteStream source = StreamOf(data, size);
    ByteStream dest;
    bool decoded = false;
    ExpectingReports([&] {
        DecompressPayload(source, dest);
        decoded = true;
    });
    // A decoding delivers all S bytes or nothing.
    if (!decoded && dest.Size() != 0) __builtin_trap();
    if (decoded && (size < 4 || dest.Size() != static_cast<std::size_t>(std::max(ReadLE32Signed(data), 0)))) {
        __builtin_trap();
    }

    // Streaming decodes the same bytes, and refuses the same streams,
    // although its pieces (and so its checks at their ends) fall elsewhere.
    ByteStream streamed;
    bool streamed_ok = false;
    ExpectingReports([&] {
        DecompressPayloadTo({data, size}, [&](std::span<const std::uint8_t> piece) {
            streamed.Write(piece.data(), piece.size());
        });
        streamed_ok = true;
    });
    if (streamed_ok != decoded) __builtin_trap();
    if (decoded && !SameBytes(streamed, dest)) __builtin_trap();

    // The expected start: the output's own first bytes pass, and the whole
    // is decoded the same; any other start is refused and leaves nothing.
    if (decoded && dest.Size() >= 8) {
        std::uint8_t start[8];
        std::memcpy(start, dest.Data(), sizeof start);
        ByteStream again_source = StreamOf(data, size);
        ByteStream again;
        DecompressPayload(again_source, again, start);  // must not fail
        if (!SameBytes(again, dest)) __builtin_trap();
        start[7] ^= 1;
        ByteStream other_source = StreamOf(data, size);
        ByteStream other;
        bool refused = false;
        try {
            DecompressPayload(other_source, other, start);
        } catch (const Exception&) {
            refused = true;
        }
        if (!refused || other.Size() != 0) __builtin_trap();
    }
    return 0;
}

int FuzzBlowfish(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;
    const std::size_t key_length = std::min<std::size_t>(data[0], size - 1);
    const std::string key(reinterpret_cast<const char*>(data + 1), key_length);
    const std::span<const std::uint8_t> stored(data + 1 + key_length, size - 1 - key_length);
    ByteStream payload = StreamOf(stored.data(), stored.size());
    bool decrypted = false;
    ExpectingReports([&] {
        DecryptPayload(payload, key);
        decrypted = true;
    });
    if (payload.Size() > stored.size()) __builtin_trap();  // decryption only ever shortens

    // The streaming stage, through its smallest buffer and in pieces of odd
    // sizes, delivers the same bytes and refuses the same payloads, before
    // delivering any byte.
    constexpr std::size_t kPieces[] = {1, 7, 9, 255, 256, 4096, 3};
    MemorySource source(stored);
    DecryptingSource stage(source, key, DecryptingSource::kMinBufferSize);
    ByteStream streamed;
    bool streamed_ok = false;
    ExpectingReports([&] {
        std::uint8_t piece[4096];
        for (std::size_t i = 0;; ++i) {
            const std::size_t want = kPieces[i % std::size(kPieces)];
            const std::size_t got = stage.Read(piece, want);
            streamed.Write(piece, got);
            if (got < want) break;
        }
        streamed_ok = true;
    });
    if (streamed_ok != decrypted) __builtin_trap();
    if (decrypted ? !SameBytes(streamed, payload) : streamed.Size() != 0) __builtin_trap();

    // ReadToEnd alone reaches the same verdict, reading the whole payload.
    MemorySource again(stored);
    DecryptingSource skipped(again, key, DecryptingSource::kMinBufferSize);
    bool skipped_ok = false;
    ExpectingReports([&] {
        skipped.ReadToEnd();
        skipped_ok = true;
    });
    if (skipped_ok != decrypted || (decrypted && again.Remaining() != 0)) __builtin_trap();

    // The size from the last bytes alone, as for a regular file.
    std::uint64_t plaintext = 0;
    bool sized = false;
    ExpectingReports([&] {
        const std::size_t last = std::min(stored.size(), kPadCountBytes);
        plaintext = PlaintextSize(stored.size(), stored.last(last), key);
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
    const std::int32_t format = (data[0] & 1) != 0 ? testlib::kCurrentFormat : testlib::kOlderFormat;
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
            try {
                DecryptPayload(payload, kKey);
            } catch (const Exception&) {
                return 0;
            }
        }
        if (DeclaresTooMuch(payload.Data(), payload.Size())) return -1;
    }
    ConversionSettings settings;
    settings.key = kKey;
    // Read as a regular file and as a pipe: the same verdict, the same lines.
    MemorySource file({data, size});
    MemorySource pipe({data, size}, true);
    testlib::StringWriter file_out, pipe_out;
    std::string file_report, pipe_report;
    const auto convert = [&](MemorySource& input, testlib::StringWriter& out, std::string& report) {
        try {
            ExportCollection(input, settings, out);
        } catch (const Exception& e) {
            report = std::string(e.ClassName()) + ": " + e.Message();
        } catch (const std::bad_alloc&) {
            report = "out of memory";
        }
    };
    convert(file, file_out, file_report);
    convert(pipe, pipe_out, pipe_report);
    if (file_report != pipe_report) __builtin_trap();
    if (file_report.empty() && file_out.Text() != pipe_out.Text()) __builtin_trap();
    return 0;
}

}  // namespace linkdb2txt::fuzz
