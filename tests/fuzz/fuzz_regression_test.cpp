// Every input under fuzz/regressions/<target>/ once crashed, hung or leaked
// in that target; each must now run through it cleanly.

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
    const char* name;  // folder under fuzz/regressions
    Target target;     // entry point
};

class FuzzRegressions : public ::testing::TestWithParam<TargetCase> {};

TEST_P(FuzzRegressions, EveryCommittedInputRunsCleanly) {
    const fs::path dir = fs::path(LINKDB2TXT_FUZZ_DIR) / "regressions" / GetParam().name;
    if (!fs::exists(dir)) GTEST_SKIP() << "no regressions for " << GetParam().name;
    for (const auto& file : fs::directory_iterator(dir)) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(file.path().string());
        GetParam().target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions,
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
