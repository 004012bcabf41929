// Replays, through each fuzzed entry point, its committed seed corpus
// (fuzz/seeds/<target>/, written by fuzz/make_seeds.py) and every input
// that once crashed, hung or leaked in it (fuzz/regressions/<target>/):
// each must run through cleanly.  A target whose seeds are missing fails,
// so the replay can never pass by running nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_targets.h"

namespace linkdb2txt::fuzz {
namespace {

namespace fs = std::filesystem;

using Target = int (*)(const std::uint8_t*, std::size_t);

struct TargetCase {
    const char* name;  // folder under fuzz/seeds and fuzz/regressions
    Target target;     // entry point
};

// Runs every file of dir through target; returns how many there were.
int ReplayFolder(const fs::path& dir, Target target) {
    if (!fs::exists(dir)) return 0;
    int count = 0;
    for (const auto& file : fs::directory_iterator(dir)) {
        std::ifstream in(file.path(), std::ios::binary);
        EXPECT_TRUE(in) << file.path();
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        SCOPED_TRACE(file.path().string());
        target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++count;
    }
    return count;
}

class FuzzReplay : public ::testing::TestWithParam<TargetCase> {};

TEST_P(FuzzReplay, SeedsAndFindingsRunCleanly) {
    const fs::path root(LINKDB2TXT_FUZZ_DIR);
    EXPECT_GT(ReplayFolder(root / "seeds" / GetParam().name, GetParam().target), 0)
        << "no seeds for " << GetParam().name << "; run fuzz/make_seeds.py";
    ReplayFolder(root / "regressions" / GetParam().name, GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values(TargetCase{"lzh", FuzzLzh},
                                           TargetCase{"blowfish", FuzzBlowfish},
                                           TargetCase{"directory", FuzzDirectory},
                                           TargetCase{"database", FuzzDatabase},
                                           TargetCase{"conversion", FuzzConversion}),
                         [](const ::testing::TestParamInfo<TargetCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace linkdb2txt::fuzz
