// The writer behind the export, which writes OUTPUT on a second thread: it
// must hand on exactly what it was given, in order, raise the target's
// failure where a plain writer would, and stop cleanly whatever the other
// side does.
#include "converter/background_writer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "testlib/string_writer.h"

namespace linkdb2txt {
namespace {

// A target that raises once it would hold more than fail_after bytes, as a
// full disk does.
class TroubledWriter final : public TextWriter {
public:
    explicit TroubledWriter(std::size_t fail_after) : fail_after_(fail_after) {}
    std::string text;  // what arrived

protected:
    void Drain(const char* data, std::size_t n) override {
        if (text.size() + n > fail_after_) throw std::runtime_error("disk full");
        text.append(data, n);
    }

private:
    std::size_t fail_after_;  // bytes taken before the failure
};

// Lines through every way in (Write, Reserve and Commit, a text longer
// than a buffer), short of a buffer and many buffers long.
TEST(BackgroundWriter, HandsEveryByteOnInOrderByFinish) {
    for (const std::size_t lines : {std::size_t{3}, std::size_t{40000}}) {
        SCOPED_TRACE(lines);
        testlib::StringWriter target;
        std::string expected;
        {
            BackgroundWriter writer(target);
            for (std::size_t i = 0; i < lines; ++i) {
                const std::string line = "<line " + std::to_string(i) + ">\r\n";
                if (i % 2 == 0) {
                    writer.Write(line);
                } else {
                    char* room = writer.Reserve(line.size() + 9);
                    line.copy(room, line.size());
                    writer.Commit(line.size());
                }
                expected += line;
                if (i == lines / 2) {
                    const std::string long_text(TextWriter::kBufferSize + 99, 'x');
                    writer.Write(long_text);
                    expected += long_text;
                }
            }
            writer.FlushAndWait();
            EXPECT_TRUE(target.Text() == expected);
            // After Finish, straight through.
            writer.Write("after");
            writer.Flush();
        }
        EXPECT_EQ(target.Text().substr(expected.size()), "after");
    }
}

// The target's failure reaches the caller at a later hand-over or at
// Finish, and every call after that raises it again.
TEST(BackgroundWriter, RaisesTheTargetsFailureAndKeepsRaisingIt) {
    for (const std::size_t fail_after : {std::size_t{100}, 5 * TextWriter::kBufferSize + 3}) {
        SCOPED_TRACE(fail_after);
        TroubledWriter target(fail_after);
        BackgroundWriter writer(target);
        const std::string line(1000, 'y');
        try {
            for (int i = 0; i < 20000; ++i) writer.Write(line);
            writer.FlushAndWait();
            FAIL() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "disk full");
        }
        EXPECT_THROW(
            {
                writer.Write(std::string(TextWriter::kBufferSize, 'z'));
                writer.FlushAndWait();
            },
            std::runtime_error);
    }
}

// A run that fails elsewhere drops the writer without Finish: it stops
// without writing on, and without waiting for lines never handed over.
TEST(BackgroundWriter, DroppedWithoutFinishStopsTheWorker) {
    testlib::StringWriter target;
    {
        BackgroundWriter writer(target);
        const std::string line(777, 'w');
        for (int i = 0; i < 3000; ++i) writer.Write(line);
    }
    EXPECT_LE(target.Text().size(), 3000u * 777u);
    EXPECT_EQ(target.Text().find_first_not_of('w'), std::string::npos);
}

}  // namespace
}  // namespace linkdb2txt
