// Memory that runs out while a collection loads: the failure is the
// system's, not the file's, so it reaches the caller as std::bad_alloc (the
// command line reports it as EOutOfMemory) and never as a damaged file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "codecs/lzh_bit_writer.h"
#include "testlib/collection_helpers.h"
#include "testlib/stream_collection.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

// How the load in the limited child process ended, as its exit status.
enum LoadEnd : int {
    kRanOutOfMemory = 0,  // std::bad_alloc reached the caller
    kLoaded = 1,          // the load succeeded after all
    kCorrupt = 2,         // ECorruptFile
    kOtherFailure = 3,    // another program exception
    kNoticed = 4,         // the damage notice fired
    kNoLimit = 5,         // the address-space limit could not be set
};

// Loads file in an address space of limit bytes and ends the process with
// the LoadEnd that says how the load went.
[[noreturn]] void LoadWithinAndExit(const std::string& file, rlim_t limit) {
    const rlimit address_space{limit, limit};
    if (::setrlimit(RLIMIT_AS, &address_space) != 0) std::_Exit(kNoLimit);
    StreamCollection streams;
    streams.SetOnCorrupt([](StreamCollection&) { std::_Exit(kNoticed); });
    try {
        testlib::LoadBytes(streams, file);
    } catch (const std::bad_alloc&) {
        std::_Exit(kRanOutOfMemory);
    } catch (const ECorruptFile&) {
        std::_Exit(kCorrupt);
    } catch (const Exception&) {
        std::_Exit(kOtherFailure);
    }
    std::_Exit(kLoaded);
}

// A compressed collection that declares and really codes 1 GiB in a few
// hundred bytes, loaded in a 64 MiB address space (the test program itself
// takes under 10 MiB).  The decoder needs no memory in line with what it
// decodes, so bytes after the records load; a record of 1 GiB, which the
// loaded collection keeps, cannot, and that is memory running out, never a
// damaged file.
TEST(CollectionReaderMemory, RunningOutWhileDecodingIsNoDamagedFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer reserve terabytes of address space at "
                    "start, so no "
                    "address-space limit can be set below it";
#endif
    constexpr std::int32_t kDecodedSize = std::int32_t{1} << 30;
    // Signature, count 1, an empty name, then a data length that reaches
    // the declared size: its last byte, 0x3F, is the byte the run repeats.
    constexpr std::array<std::uint8_t, 18> kKeptRecord = {1, 2, 3, 4, 5, 6,    7,    8,    1,
                                                          0, 0, 0, 0, 0, 0xEE, 0xFF, 0xFF, 0x3F};
    static_assert(0x3FFFFFEE + kKeptRecord.size() == kDecodedSize);
    // Signature, count 1, a record with an empty name and no data, then
    // zero bytes after it.
    constexpr std::array<std::uint8_t, 12> kEmptyRecord = {1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0};
    constexpr rlim_t kLimit = rlim_t{64} << 20;
    const auto file = [](std::span<const std::uint8_t> start) {
        const std::vector<std::uint8_t> payload = testlib::LongRunPayload(start, kDecodedSize);
        return testlib::Collection(std::string(payload.begin(), payload.end()), 38);
    };
    ASSERT_LT(file(kKeptRecord).size(), 1000u);
    EXPECT_EXIT(LoadWithinAndExit(file(kKeptRecord), kLimit),
                ::testing::ExitedWithCode(kRanOutOfMemory), "");
    EXPECT_EXIT(LoadWithinAndExit(file(kEmptyRecord), kLimit), ::testing::ExitedWithCode(kLoaded),
                "");
}

}  // namespace
}  // namespace linkdb2txt
