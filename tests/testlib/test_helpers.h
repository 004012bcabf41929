// Small helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/byte_stream.h"
#include "testlib/paths.h"

namespace linkdb2txt::testlib {

// A stream holding bytes, positioned at 0.
inline ByteStream StreamOf(std::string_view bytes) {
    ByteStream s;
    s.Write(bytes.data(), bytes.size());
    s.SetPosition(0);
    return s;
}

// A stream's bytes as a string.
inline std::string Contents(const ByteStream& s) {
    return {reinterpret_cast<const char*>(s.Data()), s.Size()};
}

// A fixture with a fresh, empty folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("linkdb2txt-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // A name inside the folder, in UTF-8 like every name the program takes.
    std::string Path(const std::string& name) const {
        return Utf8FromPath(dir_ / PathFromUtf8(name));
    }

    std::filesystem::path dir_;  // this test's folder
};

}  // namespace linkdb2txt::testlib
