// libFuzzer entry for FuzzConversion (see fuzz_targets.h).
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return linkdb2txt::fuzz::FuzzConversion(data, size);
}
