// The read-ahead in front of a payload's layers, which runs them on a
// second thread: it must deliver exactly what the plain stage would, in the
// same order, with a failure at the same place, and must stop cleanly
// whatever the other side does.
#include "collection/read_ahead_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/byte_source.h"

namespace linkdb2txt {
namespace {

// Bytes that differ from their neighbours at every offset, so that a byte
// lost, repeated or moved shows.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 251) & 0xFF);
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
constexpr std::size_t kThreaded =
    ReadAheadSource::kDirectBytes + 3 * ReadAheadSource::kBufferSize + 17;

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
                const auto skipped = static_cast<std::size_t>(stage.Skip(step));
                ASSERT_EQ(skipped, std::min(step, size - offset));
                got.insert(got.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                           bytes.begin() + static_cast<std::ptrdiff_t>(offset + skipped));
                offset += skipped;
            } else {
                std::vector<std::uint8_t> piece(step);
                const std::size_t n = stage.Read(piece.data(), step);
                ASSERT_EQ(n, std::min(step, size - offset));
                got.insert(got.end(), piece.begin(),
                           piece.begin() + static_cast<std::ptrdiff_t>(n));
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
                ASSERT_TRUE(std::equal(piece.begin(), piece.end(),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(offset)));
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

}  // namespace
}  // namespace linkdb2txt
