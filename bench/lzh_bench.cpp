// -lh5- decoding throughput in decoded bytes per second.
//
//   lzh_bench [PAYLOAD] [benchmark flags]
//
// PAYLOAD (or the environment variable LINKDB2TXT_LZH_BENCH_FILE) is a
// payload file: 4-byte size, then the bit stream, as bench/lzh-vs-bsdtar.sh
// leaves in bench/data/.  Without one, the largest committed fixture is
// used, which fits in the caches and so shows the decoder alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "codecs/decompressing_source.h"
#include "platform/file_io.h"
#include "support/byte_source.h"
#include "support/byte_stream.h"
#include "support/exceptions.h"
#include "support/little_endian.h"

namespace {

using linkdb2txt::ByteStream;

std::string g_payload_path;  // set once in main, before any benchmark runs

ByteStream LoadPayload() {
    ByteStream payload;
    linkdb2txt::InputFile file(g_payload_path);
    linkdb2txt::AppendFrom(file, payload, ~std::uint64_t{0});
    payload.SetPosition(0);
    return payload;
}

std::int64_t DecodedSize(const ByteStream& payload) {
    return payload.Size() < 4 ? 0 : linkdb2txt::ReadLE32Signed(payload.Data());
}

// Read through the decompression stage in pieces of its own output size
// into one buffer, as the conversion's next stage reads it.
void BM_DecompressingSourceRead(benchmark::State& state) {
    ByteStream payload = LoadPayload();
    std::vector<std::uint8_t> piece(linkdb2txt::DecompressingSource::kDefaultOutputBuffer);
    for (auto _ : state) {
        linkdb2txt::MemorySource compressed(payload.Bytes());
        linkdb2txt::DecompressingSource stage(compressed);
        while (stage.Read(piece.data(), piece.size()) == piece.size()) {
        }
        benchmark::DoNotOptimize(piece.data());
    }
    state.SetBytesProcessed(state.iterations() * DecodedSize(payload));
}
BENCHMARK(BM_DecompressingSourceRead)->Unit(benchmark::kMillisecond);

// The stage's verdict alone: decoded and dropped, no copy out.
void BM_DecompressingSourceDecodeToEnd(benchmark::State& state) {
    ByteStream payload = LoadPayload();
    for (auto _ : state) {
        linkdb2txt::MemorySource compressed(payload.Bytes());
        linkdb2txt::DecompressingSource stage(compressed);
        stage.DecodeToEnd();
    }
    state.SetBytesProcessed(state.iterations() * DecodedSize(payload));
}
BENCHMARK(BM_DecompressingSourceDecodeToEnd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) {
        g_payload_path = argv[1];
    } else if (const char* path = std::getenv("LINKDB2TXT_LZH_BENCH_FILE")) {
        g_payload_path = path;
    } else {
        g_payload_path = LINKDB2TXT_SOURCE_DIR "/tests/fixtures/lzh/multiblock.lh5";
    }
    try {
        LoadPayload();
    } catch (const linkdb2txt::Exception& e) {
        std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
