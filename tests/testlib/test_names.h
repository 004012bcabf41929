// Names of parameterized test cases, so that CTest lists every row under a
// name a reader recognises and that stays the same from run to run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace linkdb2txt::testlib {

// "<index>_<words>": the row's index keeps names unique, the words say
// which row it is.  GoogleTest takes only ASCII letters, digits and "_",
// so every run of other bytes becomes one "_".
inline std::string CaseName(std::size_t index, std::string_view words) {
    std::string name = std::to_string(index) + '_';
    for (const char c : words) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain) {
            name += c;
        } else if (name.back() != '_') {
            name += '_';
        }
    }
    if (name.back() == '_') name.pop_back();
    return name;
}

}  // namespace linkdb2txt::testlib
