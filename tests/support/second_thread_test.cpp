// The stages that run on a second thread: the read-ahead in front of a
// payload's layers and the writer behind the export.  Each must deliver
// exactly what the plain stage would, in the same order, with a failure at
// the same place, and must stop cleanly whatever the other side does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/background_writer.h"
#include "support/byte_source.h"
#include "support/read_ahead_source.h"
#include "testlib/string_writer.h"

namespace linkdb2txt {
namespace {

// Bytes that differ from their neighbours at every offset, so that a byte
// lost, repeated or moved shows.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// A source of the pattern that raises after fail_at bytes (never when it is
// past the end), and on every call after that, as a layer does at a damaged
// spot; it counts what it delivered.
class FailingSource final : public ByteSource {
public:
    FailingSource(std::span<const std::uint8_t> bytes, std::size_t fail_at)
        : bytes_(bytes), fail_at_(fail_at) {}
    std::size_t Read(std::uint8_t* destination, std::size_t n) override {
        if (offset_ + n > fail_at_) {
            offset_ = fail_at_;  // spent
            throw std::runtime_error("damaged at " + std::to_string(fail_at_));
        }
        const std::size_t count = std::min(n, bytes_.size() - offset_);
        std::copy_n(bytes_.data() + offset_, count, destination);
        offset_ += count;
        return count;
    }
    std::size_t Offset() const { return offset_; }

private:
    std::span<const std::uint8_t> bytes_;  // what the source holds
    std::size_t fail_at_;                  // reads that reach past it raise
    std::size_t offset_ = 0;               // bytes delivered; fail_at_ once spent
};

constexpr std::size_t kNever = ~std::size_t{0};
// Past the bytes read straight through: the worker runs.
constexpr std::size_t kThreaded = ReadAheadSource::kDirectBytes + 3 * ReadAheadSource::kBufferSize + 17;

// Reads and skips in uneven steps, as the directory and Data's window do.
TEST(ReadAheadSource, DeliversTheSourceInOrderAcrossTheStartOfTheWorker) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1000}, kThreaded,
                                   std::size_t{ReadAheadSource::kDirectBytes}}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> bytes = Pattern(size);
        FailingSource source(bytes, kNever);
        ReadAheadSource stage(source);
        std::vector<std::uint8_t> got;
        std::size_t offset = 0;
        for (std::size_t step = 1; offset < size; step = step * 7 % 200003 + 1) {
            if (step % 3 == 0) {
                const std::uint64_t skipped = stage.Skip(step);
                ASSERT_EQ(skipped, std::min(step, size - offset));
                got.insert(got.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                           bytes.begin() + static_cast<std::ptrdiff_t>(offset + skipped));
                offset += skipped;
            } else {
                std::vector<std::uint8_t> piece(step);
                const std::size_t n = stage.Read(piece.data(), step);
                ASSERT_EQ(n, std::min(step, size - offset));
                got.insert(got.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
                offset += n;
            }
        }
        EXPECT_TRUE(got == bytes);
        std::uint8_t byte = 0;
        EXPECT_EQ(stage.Read(&byte, 1), 0u);
        EXPECT_EQ(stage.Skip(1), 0u);
    }
}

// The bytes before the fault arrive; the call that needs the fault's part
// raises the source's own exception, and so does every call after it.
TEST(ReadAheadSource, RaisesTheSourcesFailureWhereItsBytesStop) {
    for (const std::size_t fail_at : {std::size_t{100}, kThreaded}) {
        SCOPED_TRACE(fail_at);
        const std::vector<std::uint8_t> bytes = Pattern(fail_at + 5 * ReadAheadSource::kBufferSize);
        FailingSource source(bytes, fail_at);
        ReadAheadSource stage(source);
        // The worker reads whole buffers: the last good bytes are those of
        // its last whole read before the fault.
        std::vector<std::uint8_t> piece(4096);
        std::size_t offset = 0;
        try {
            for (;;) {
                ASSERT_EQ(stage.Read(piece.data(), piece.size()), piece.size());
                ASSERT_TRUE(std::equal(piece.begin(), piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset)));
                offset += piece.size();
            }
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "damaged at " + std::to_string(fail_at));
        }
        EXPECT_LE(offset, fail_at);
        EXPECT_THROW(stage.Read(piece.data(), 1), std::runtime_error);
        EXPECT_THROW(stage.Skip(1), std::runtime_error);
    }
}

// A caller that gives up: Stop returns although the worker waits for
// room, the source is the caller's again (not read on behind its back), and
// later calls deliver nothing.
TEST(ReadAheadSource, StopEndsTheWorkerAndLeavesTheSourceWhereItStopped) {
    const std::vector<std::uint8_t> bytes = Pattern(4 * kThreaded);
    FailingSource source(bytes, kNever);
    ReadAheadSource stage(source);
    std::vector<std::uint8_t> piece(kThreaded);
    ASSERT_EQ(stage.Read(piece.data(), piece.size()), piece.size());
    ASSERT_EQ(stage.Read(piece.data(), 1), 1u);  // the worker has started
    stage.Stop();
    const std::size_t read = source.Offset();
    EXPECT_LE(read, kThreaded + (ReadAheadSource::kBufferCount + 1) * ReadAheadSource::kBufferSize);
    EXPECT_EQ(stage.Read(piece.data(), 1), 0u);
    EXPECT_EQ(source.Offset(), read);
}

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
            writer.Finish();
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
            writer.Finish();
            FAIL() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "disk full");
        }
        EXPECT_THROW(
            {
                writer.Write(std::string(TextWriter::kBufferSize, 'z'));
                writer.Finish();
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
