// The system's temporary folder pointed at a test's own folder, so that a
// test can see what is made there (the spool of an in-place OUTPUT) and
// that nothing is left behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/text_writer.h"
#include "testlib/platform.h"
#include "testlib/process.h"
#include "testlib/test_helpers.h"

namespace linkdb2txt::testlib {

// While the object lives, the variable the system takes its temporary
// folder from (POSIX: TMPDIR; Windows: TMP, which GetTempPathW reads
// first) names folder; afterwards it is as it was.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const std::string& folder)
        : saved_(GetEnvironment(kVariable)) {
        SetEnvironment(kVariable, folder);
    }
    ~TemporaryFolderOverride() { SetEnvironment(kVariable, saved_); }
    TemporaryFolderOverride(const TemporaryFolderOverride&) = delete;
    TemporaryFolderOverride& operator=(const TemporaryFolderOverride&) = delete;

private:
    static constexpr const char* kVariable = kOnWindows ? "TMP" : "TMPDIR";
    std::optional<std::string> saved_;  // the value before, or nothing when it was not set
};

// Tests of outputs written in place, with a temporary folder of their own
// that every user may write (as /tmp), so that a child without root has
// its spool there too.  Nothing may be left in it.
class InPlaceOutputTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        namespace fs = std::filesystem;
        spool_folder_ = dir_ / "temporary";
        fs::create_directories(spool_folder_);
        if (!kOnWindows) {
            fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
            fs::permissions(spool_folder_, fs::perms::all | fs::perms::sticky_bit);
        }
        temporary_folder_.emplace(Utf8FromPath(spool_folder_));
    }
    void TearDown() override {
        temporary_folder_.reset();
        TempDirTest::TearDown();
    }

    // Everything in the temporary folder.
    std::vector<std::string> SpoolFolderFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(spool_folder_)) {
            names.push_back(Utf8FromPath(entry.path().filename()));
        }
        return names;
    }

    // Lines enough that most of them have left the writer's buffer before
    // Finish, and the copy from the spool takes several rounds (compared
    // with EXPECT_TRUE: a failure should not print them).
    const std::string lines_ = Pattern(3 * TextWriter::kBufferSize + 17);
    std::filesystem::path spool_folder_;  // the system's temporary folder meanwhile
    std::optional<TemporaryFolderOverride> temporary_folder_;  // set by SetUp
};

}  // namespace linkdb2txt::testlib
