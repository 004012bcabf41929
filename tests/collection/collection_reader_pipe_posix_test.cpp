// Loading a collection from a pipe: what is read, and when reading stops.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testlib/stream_collection.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;
using testlib::Collection;
using testlib::Directory;

using CollectionReaderPipe = testlib::TempDirTest;

const std::string kSignature("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

// A pipe holding some bytes, its writing end closed: an input without a
// size that remembers how much of it was taken.  It is opened by name
// through /dev/fd, which reaches the same pipe.
class FilledPipe {
public:
    explicit FilledPipe(const std::string& bytes) {
        EXPECT_EQ(::pipe(ends_), 0);
        // Small enough to wait in the pipe's buffer with no reader yet.
        EXPECT_LT(bytes.size(), 32768u);
        EXPECT_EQ(::write(ends_[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        ::close(ends_[1]);
    }
    ~FilledPipe() { ::close(ends_[0]); }
    FilledPipe(const FilledPipe&) = delete;
    FilledPipe& operator=(const FilledPipe&) = delete;

    std::string Name() const { return "/dev/fd/" + std::to_string(ends_[0]); }
    // How many bytes nobody read (the pipe is emptied).
    std::size_t Unread() {
        std::size_t count = 0;
        char buffer[4096];
        for (ssize_t got; (got = ::read(ends_[0], buffer, sizeof buffer)) > 0;) {
            count += static_cast<std::size_t>(got);
        }
        return count;
    }

private:
    int ends_[2] = {-1, -1};  // read and write end
};

// Without either mark the payload must begin with the signature.  That is
// checked on the first ten bytes, before the rest is read: a wrong file, or
// a device that never ends, is refused at once.  The rest of the input
// stays unread, and the damage is reported once.
TEST_F(CollectionReaderPipe, WithoutMarksAWrongSignatureIsRefusedAfterTenBytes) {
    const std::string tail(4000, '\x55');
    const std::string heads[] = {
        std::string("\x00\x00", 2) + "12345678",            // no marks, wrong signature
        std::string("*&", 2) + kSignature.substr(1) + "x",  // the marks in each other's place
        std::string("\x00\x00", 2) + kSignature.substr(0, 7) + "x",  // last byte wrong
    };
    for (const std::string& head : heads) {
        FilledPipe input(head + tail);
        int notices = 0;
        StreamCollection streams;
        streams.SetOnCorrupt([&notices](StreamCollection&) { ++notices; });
        EXPECT_THROW(streams.LoadFromFile(input.Name()), ECorruptFile);
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(input.Unread(), tail.size()) << "only the first ten bytes are read";
    }
}

// With a mark set the signature lies under a layer; the whole input is
// read and judged after decoding.  Without marks and with the signature the
// whole input is read and loads.
TEST_F(CollectionReaderPipe, OtherwiseTheWholeInputIsRead) {
    struct Case {
        std::string bytes;
        bool loads;
    };
    const Case cases[] = {
        // Compressed, declared size 0: nothing decodes, so no signature.
        {std::string("&\x00", 2) + std::string(4000, '\0'), false},
        {Collection(Directory({{"Data", std::string(4000, 'd')}})), true},
    };
    for (const Case& c : cases) {
        FilledPipe input(c.bytes);
        StreamCollection streams;
        if (c.loads) {
            streams.LoadFromFile(input.Name());
            EXPECT_EQ(streams.FindStream("Data")->size(), 4000u);
        } else {
            EXPECT_THROW(streams.LoadFromFile(input.Name()), ECorruptFile);
        }
        EXPECT_EQ(input.Unread(), 0u) << "the input is read to its end";
    }
}

}  // namespace
}  // namespace linkdb2txt
