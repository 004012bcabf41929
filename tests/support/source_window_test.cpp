// The peek-and-consume window: what it keeps across a refill, where it
// stops reading, and how it tells a source that ends early from one that
// reaches the window's limit.
#include "support/source_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace linkdb2txt {
namespace {

// A source of the bytes 0, 1, 2, ... (mod 256), size of them, that notes
// every call it gets.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(std::uint64_t size) : size_(size) {}

    std::size_t Read(std::uint8_t* destination, std::size_t n) override {
        reads.push_back(n);
        std::size_t got = 0;
        for (; got < n && position_ < size_; ++got) {
            destination[got] = static_cast<std::uint8_t>(position_++);
        }
        return got;
    }
    std::uint64_t Skip(std::uint64_t n) override {
        skips.push_back(n);
        const std::uint64_t got = std::min(n, size_ - position_);
        position_ += got;
        return got;
    }

    std::vector<std::size_t> reads;    // the size of every Read asked for
    std::vector<std::uint64_t> skips;  // the size of every Skip asked for
    std::uint64_t Position() const { return position_; }

private:
    std::uint64_t size_;          // bytes the source holds
    std::uint64_t position_ = 0;  // next byte
};

TEST(SourceWindow, EnsureKeepsTheBytesNotConsumedInFrontOfTheNewOnes) {
    CountingSource source(100);
    SourceWindow window(source, 16);
    ASSERT_TRUE(window.Ensure(10));
    window.Consume(12);  // 4 of the first 16 are left
    ASSERT_TRUE(window.Ensure(16));
    EXPECT_EQ(window.Data()[0], 12) << "the unconsumed bytes moved to the front";
    EXPECT_EQ(window.Data()[15], 27);
    EXPECT_EQ(window.Consumed(), 12u);
    EXPECT_FALSE(window.Ensure(17)) << "no more than the buffer";
}

TEST(SourceWindow, NeverReadsPastItsLimitAndTellsAShortSourceFromAReachedLimit) {
    struct Case {
        const char* what;
        std::uint64_t source_size;  // bytes the source has
        std::uint64_t limit;        // the window's limit
        bool cut_short;             // what CutShort says at the end
    };
    const Case cases[] = {
        {"the source ends at the limit", 50, 50, false},
        {"the source goes on past the limit", 80, 50, false},
        {"the source ends before the limit", 30, 50, true},
    };
    for (const Case& c : cases) {
        CountingSource source(c.source_size);
        SourceWindow window(source, 16, c.limit);
        std::uint64_t seen = 0;
        while (window.Ensure(1)) {
            seen += window.Size();
            window.Consume(window.Size());
        }
        EXPECT_EQ(seen, std::min(c.source_size, c.limit)) << c.what;
        EXPECT_LE(source.Position(), c.limit) << c.what << ": read past the limit";
        EXPECT_TRUE(window.Ended()) << c.what;
        EXPECT_EQ(window.CutShort(), c.cut_short) << c.what;
        EXPECT_EQ(*window.Left(), c.limit - seen) << c.what;
    }
}

TEST(SourceWindow, ALimitBelowTheCapacityGetsABufferOfItsSize) {
    CountingSource source(100);
    SourceWindow window(source, 1 << 20, 10);
    EXPECT_EQ(window.Capacity(), 10u);
    EXPECT_TRUE(window.Ensure(10));
    EXPECT_FALSE(window.Refill()) << "the limit is read";
}

TEST(SourceWindow, RefillReadsNoMoreThanItIsTold) {
    CountingSource source(100);
    SourceWindow window(source, 64);
    ASSERT_TRUE(window.Refill(8));
    EXPECT_EQ(source.reads, std::vector<std::size_t>{8});
    EXPECT_EQ(window.Size(), 8u);
}

TEST(SourceWindow, LongReadsAndSkipsGoStraightToTheSource) {
    const std::size_t long_read = SourceWindow::kDirectReadFrom;
    CountingSource source(4 * long_read);
    SourceWindow window(source, 1024);
    ASSERT_TRUE(window.Ensure(4));
    window.Consume(1);
    std::vector<std::uint8_t> out(long_read + 100);
    ASSERT_EQ(window.Read(out.data(), out.size()), out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], static_cast<std::uint8_t>(i + 1)) << "byte " << i;
    }
    // The buffered bytes first, then the rest in one read into out.
    EXPECT_EQ(source.reads.back(), out.size() - (1024 - 1));
    const std::uint64_t position = window.Consumed();
    EXPECT_EQ(window.Skip(long_read), long_read);
    EXPECT_EQ(source.skips, std::vector<std::uint64_t>{long_read});
    EXPECT_EQ(window.Consumed(), position + long_read);
    // Past the end: fewer, and the window has ended.
    const std::uint64_t remaining = 4 * long_read - window.Consumed();
    EXPECT_EQ(window.Skip(4 * long_read), remaining);
    EXPECT_TRUE(window.Ended());
}

}  // namespace
}  // namespace linkdb2txt
