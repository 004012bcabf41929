// The fuzzed entry points, one per layer, shared by the libFuzzer mains and
// by the regression test that replays every input that ever failed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linkdb2txt::fuzz {

// Largest decoded size a fuzz input may declare: the decoder's time and
// memory follow the declared size, and the fuzzer should spend its time on
// structure, not on producing megabytes of output.
inline constexpr std::int64_t kMaxDeclaredSize = 4 << 20;

// The -lh5- decompression stage alone: the input is a compressed payload
// (a declared size above 32 KiB counts as 32 KiB).  Decoded through the
// default buffers and through small ones, in reads and skips of varied
// sizes, it must give the same bytes (exactly the declared size of them)
// or be refused both ways.
int FuzzLzh(const std::uint8_t* data, std::size_t size);
// The Blowfish layer: byte 0 is the key length, then the key, then the
// encrypted payload with its pad count.  Decrypting in place, the streaming
// stage and the size from the last block must agree.
int FuzzBlowfish(const std::uint8_t* data, std::size_t size);
// The directory reader: the input is a plain payload (signature onwards).
int FuzzDirectory(const std::uint8_t* data, std::size_t size);
// The link database reader and export: byte 0 picks the format number
// (odd: current layout, even: older), the rest is the Data stream.
int FuzzDatabase(const std::uint8_t* data, std::size_t size);
// The whole conversion as the command line runs it, file bytes in and
// export bytes out, in memory.
int FuzzConversion(const std::uint8_t* data, std::size_t size);

}  // namespace linkdb2txt::fuzz
