// Blowfish payload decryption throughput.  bench/blowfish-vs-openssl.sh runs
// this beside OpenSSL's own Blowfish-ECB and prints the ratio.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/blowfish.h"
#include "codecs/decrypting_source.h"
#include "support/byte_source.h"
#include "support/little_endian.h"

namespace {

using linkdb2txt::BlowfishCipher;

constexpr std::size_t kPayloadBytes = std::size_t{64} << 20;  // 64 MiB: far beyond the caches

std::vector<std::uint8_t> MakeBuffer(std::size_t size) {
    std::vector<std::uint8_t> buffer(size);
    std::uint32_t x = 0x12345678;
    for (auto& byte : buffer) {
        x = x * 1664525u + 1013904223u;  // any bytes will do; ECB cost does not depend on them
        byte = static_cast<std::uint8_t>(x >> 24);
    }
    return buffer;
}

// The bulk path the decryption stage uses: several blocks in flight at once.
void BM_DecryptBlocks(benchmark::State& state) {
    std::vector<std::uint8_t> buffer = MakeBuffer(static_cast<std::size_t>(state.range(0)));
    const BlowfishCipher cipher("quail");
    if (cipher.HasWeakKey()) state.SkipWithError("weak key");
    for (auto _ : state) {
        cipher.DecryptBlocks(buffer);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecryptBlocks)->Arg(kPayloadBytes)->Unit(benchmark::kMillisecond);

// One block after the other, for comparison with the bulk path.
void BM_DecryptOneBlockAtATime(benchmark::State& state) {
    std::vector<std::uint8_t> buffer = MakeBuffer(static_cast<std::size_t>(state.range(0)));
    const BlowfishCipher cipher("quail");
    if (cipher.HasWeakKey()) state.SkipWithError("weak key");
    for (auto _ : state) {
        for (std::size_t at = 0; at + 8 <= buffer.size(); at += 8) {
            std::uint32_t left = linkdb2txt::ReadLE32(&buffer[at]);
            std::uint32_t right = linkdb2txt::ReadLE32(&buffer[at + 4]);
            cipher.DecryptBlock(left, right);
            linkdb2txt::WriteLE32(&buffer[at], left);
            linkdb2txt::WriteLE32(&buffer[at + 4], right);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecryptOneBlockAtATime)->Arg(kPayloadBytes)->Unit(benchmark::kMillisecond);

// The streaming stage over a payload in memory, read in 64 KiB pieces: the
// same bulk decryption in the stage's buffer, plus copying the payload in
// and the plaintext out.  The second argument is the stage's buffer size.
void BM_DecryptingSource(benchmark::State& state) {
    std::vector<std::uint8_t> payload = MakeBuffer(static_cast<std::size_t>(state.range(0)));
    const BlowfishCipher cipher("quail");
    if (cipher.HasWeakKey()) state.SkipWithError("weak key");
    // A last block that decrypts to zeros: a pad count of 0, so the payload
    // is valid and the stage reads it to the end.
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    cipher.EncryptBlock(left, right);
    linkdb2txt::WriteLE32(&payload[payload.size() - 8], left);
    linkdb2txt::WriteLE32(&payload[payload.size() - 4], right);

    std::vector<std::uint8_t> piece(64 * 1024);
    for (auto _ : state) {
        linkdb2txt::MemorySource source(payload);
        linkdb2txt::DecryptingSource stage(source, "quail",
                                           static_cast<std::size_t>(state.range(1)));
        while (stage.Read(piece.data(), piece.size()) == piece.size()) {
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecryptingSource)
    ->Args({kPayloadBytes, 4 * 1024})
    ->Args({kPayloadBytes, linkdb2txt::DecryptingSource::kDefaultBufferSize})
    ->Args({kPayloadBytes, 256 * 1024})
    ->Unit(benchmark::kMillisecond);

// The fixed cost every encrypted collection pays before its first block:
// 521 block encryptions and the weak-key check.
void BM_KeySchedule(benchmark::State& state) {
    for (auto _ : state) {
        const BlowfishCipher cipher("quail");
        benchmark::DoNotOptimize(cipher.HasWeakKey());
    }
}
BENCHMARK(BM_KeySchedule)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
