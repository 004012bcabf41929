// Small helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/byte_stream.h"
#include "testlib/paths.h"

namespace linkdb2txt::testlib {

// The bytes of a string, as the byte sources read them.
inline std::span<const std::uint8_t> BytesOf(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// A stream holding bytes, positioned at 0.
inline ByteStream StreamOf(std::span<const std::uint8_t> bytes) {
    ByteStream s;
    s.Write(bytes.data(), bytes.size());
    s.SetPosition(0);
    return s;
}
inline ByteStream StreamOf(std::string_view bytes) {
    return StreamOf(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// A stream's bytes as a string, or in another container of bytes
// (Contents<std::vector<std::uint8_t>>(s)).
template <class Container = std::string>
Container Contents(const ByteStream& s) {
    return Container(s.Data(), s.Data() + s.Size());
}

// n bytes that differ from their neighbours, so that a lost or doubled
// piece shows.
inline std::string Pattern(std::size_t n) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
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

// The temporary output files (".<name>.linkdb2txt-XXXXXX") in dir: a
// failed or stopped run must leave none behind.
inline std::vector<std::string> TemporaryFilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = Utf8FromPath(entry.path().filename());
        if (name.starts_with('.') && name.find(".linkdb2txt-") != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

// Reads two bytes of file, as the collection reader reads the marks, and
// then the rest, and returns the rest.
template <typename File>
ByteStream ReadTwoBytesThenTheRest(File& file) {
    std::uint8_t head[2];
    EXPECT_EQ(file.Read(head, 2), 2u);
    // Reads of a size no pipe delivers in one piece, each whole but the last.
    constexpr std::size_t kPiece = 1 << 20;
    ByteStream rest;
    for (;;) {
        const std::size_t got = file.Read(rest.AppendSpace(kPiece), kPiece);
        rest.CommitAppend(got);
        if (got < kPiece) return rest;
    }
}

// The message of the program exception E that run throws; a test failure
// (and "") when it throws nothing.
template <typename E, typename Run>
std::string MessageOf(Run run) {
    try {
        run();
    } catch (const E& e) {
        return e.Message();
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

}  // namespace linkdb2txt::testlib
