// Reading a collection in one pass: which records a caller gets and when,
// the same for a regular file and a pipe under every layer, and the one
// verdict a damaged file earns whatever was handed over before it.
#include "collection/collection_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "layered_payloads.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

using testlib::BytesOf;
using testlib::Collection;
using testlib::Directory;
using testlib::DirectoryRecord;
using testlib::DirectoryStart;

constexpr std::string_view kKey = "quail";

// The layers a payload is wrapped in.
struct Layering {
    const char* name;  // shown in the test listing
    bool compressed;   // compression mark set
    bool encrypted;    // encryption mark set
};
constexpr Layering kLayerings[] = {{"stored", false, false},
                                   {"compressed", true, false},
                                   {"encrypted", false, true},
                                   {"both", true, true}};

// Shown in the test listing and in failures by its name.
void PrintTo(const Layering& layers, std::ostream* os) { *os << layers.name; }

std::string Wrap(const std::string& payload, const Layering& layers) {
    std::string bytes = payload;
    if (layers.compressed) bytes = testlib::Compressed(bytes);
    if (layers.encrypted) bytes = testlib::Encrypted(bytes, kKey);
    return Collection(bytes, layers.compressed ? 38 : 0, layers.encrypted ? 42 : 0);
}

// Pulls every record as the converter does: reads each one it meets at
// once, except the one named later (come back to after the walk) and any
// named "skip" (passed over), and records every step in order.
class Recorder {
public:
    std::string later;               // the record to come back to
    std::vector<std::string> calls;  // "want NAME", "read BYTES", "later:"
    std::string fail_on;             // a record whose reading raises EInOutError

    void Pull(CollectionReader& reader) {
        std::exception_ptr own_failure;
        bool come_back = false;
        while (const auto record = reader.NextRecord()) {
            if (own_failure) continue;  // asked nothing more, but read on
            calls.push_back("want " + std::string(record->name));
            if (record->name == later) {
                reader.ComeBackToCurrent();
                come_back = true;
            } else if (record->name != "skip") {
                Read(reader.RecordBytes(), record->place.length, own_failure);
            }
        }
        if (come_back && !own_failure) {
            ByteSource& data = reader.GoBack();
            calls.push_back("later:");
            Read(data, LaterLength(), own_failure);
        }
        reader.Finish(own_failure);
    }

private:
    void Read(ByteSource& data, std::uint64_t length, std::exception_ptr& own_failure) {
        std::string bytes(static_cast<std::size_t>(length), '\0');
        bytes.resize(data.Read(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
        calls.push_back("read " + bytes);
        if (!fail_on.empty() && bytes == fail_on) {
            own_failure = std::make_exception_ptr(EInOutError("Disk full"));
        }
    }
    // Larger than any record the tests come back to.
    static std::uint64_t LaterLength() { return 1 << 20; }
};

// Reads the collection in input with the test key, pulled by recorder.
void Read(InputSource& input, Recorder& recorder) {
    CollectionOptions options;
    options.key = kKey;
    CollectionReader reader(input, options);
    recorder.Pull(reader);
}

// The outcome of one read: the report a user would see, or "" for success.
std::string ReadReport(const std::string& file, Recorder& recorder, bool pipe) {
    MemorySource input(BytesOf(file), pipe);
    try {
        Read(input, recorder);
        return "";
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
}

class CollectionReaderLayerings : public ::testing::TestWithParam<std::tuple<Layering, bool>> {
protected:
    const Layering& Layers() const { return std::get<0>(GetParam()); }
    bool Pipe() const { return std::get<1>(GetParam()); }
};

TEST_P(CollectionReaderLayerings, ARecordWantedLaterArrivesAfterTheLastRecord) {
    // Records before, between and after, one passed over, one of them
    // longer than any buffer of the stages.
    const std::string big(300 * 1024, 'b');
    const std::string file = Wrap(Directory({{"first", "1"},
                                             {"Data", "the data"},
                                             {"skip", big},
                                             {"big", big.substr(0, 70000)},
                                             {"Version", "v"}}),
                                  Layers());
    Recorder visitor;
    visitor.later = "Data";
    EXPECT_EQ(ReadReport(file, visitor, Pipe()), "");
    EXPECT_EQ(visitor.calls,
              (std::vector<std::string>{"want first", "read 1", "want Data", "want skip",
                                        "want big", "read " + big.substr(0, 70000), "want Version",
                                        "read v", "later:", "read the data"}));
}

TEST_P(CollectionReaderLayerings, DamageAfterTheRecordsHandedOverStillFailsTheRead) {
    const std::string records = Directory({{"Data", "lines"}, {"other", "x"}});
    // The second record's length claims one byte more than is left.
    std::string past_end = records;
    past_end[past_end.size() - 5] = 2;
    // A negative length.
    std::string negative = records;
    negative[negative.size() - 2] = '\xFF';
    negative[negative.size() - 3] = '\xFF';
    negative[negative.size() - 4] = '\xFF';
    negative[negative.size() - 5] = '\xFF';
    struct Case {
        const char* what;
        std::string file;
        const char* report;
    };
    const Case cases[] = {
        {"a record past the end", Wrap(past_end, Layers()), "EReadError: Stream read error"},
        {"a negative length", Wrap(negative, Layers()), "EReadError: Stream read error"},
        {"a count past the records",
         Wrap(DirectoryStart(3) + DirectoryRecord("Data", "lines"), Layers()),
         "EReadError: Stream read error"},
    };
    for (const Case& c : cases) {
        Recorder visitor;
        EXPECT_EQ(ReadReport(c.file, visitor, Pipe()), c.report) << c.what;
        EXPECT_EQ(visitor.calls.at(1), "read lines") << c.what << ": handed over as it passed";
    }
}

TEST_P(CollectionReaderLayerings, TheCallersOwnFailureComesAfterTheFilesVerdict) {
    // The visitor cannot take Data (its disk is full, say): it is asked
    // nothing more, and the file still gets its verdict, which comes first.
    const std::string whole = Directory({{"Data", "lines"}, {"after", "x"}});
    std::string damaged = whole;
    damaged[damaged.size() - 5] = 2;
    Recorder visitor;
    visitor.fail_on = "lines";
    EXPECT_EQ(ReadReport(Wrap(whole, Layers()), visitor, Pipe()), "EInOutError: Disk full");
    EXPECT_EQ(visitor.calls, (std::vector<std::string>{"want Data", "read lines"}));
    Recorder second;
    second.fail_on = "lines";
    EXPECT_EQ(ReadReport(Wrap(damaged, Layers()), second, Pipe()), "EReadError: Stream read error");
}

INSTANTIATE_TEST_SUITE_P(
    LayersAndInputs, CollectionReaderLayerings,
    ::testing::Combine(::testing::ValuesIn(kLayerings), ::testing::Bool()),
    [](const ::testing::TestParamInfo<CollectionReaderLayerings::ParamType>& row) {
        return std::string(std::get<0>(row.param).name) +
               (std::get<1>(row.param) ? "Pipe" : "File");
    });

// A compressed stream is decoded on to its declared size, whatever the
// directory needed: damage after the last record is damage.
TEST(CollectionReader, ACompressedPayloadsDamageAfterTheLastRecordIsCorrupt) {
    const std::string records = Directory({{"Data", "lines"}});
    // More trailing bytes than the stages read ahead, so that Data passes
    // before the damage is met.
    const std::string trailing = records + std::string(600 * 1024, 't');
    for (const bool pipe : {false, true}) {
        std::string stream = testlib::Compressed(trailing);
        stream.resize(stream.size() - 3);  // cut inside the trailing bytes
        Recorder visitor;
        EXPECT_EQ(ReadReport(Collection(stream, 38), visitor, pipe),
                  "ECorruptFile: File is corrupt.");
        EXPECT_EQ(visitor.calls.at(1), "read lines");

        // Whole, the trailing bytes are no fault.
        Recorder whole;
        EXPECT_EQ(ReadReport(Collection(testlib::Compressed(trailing), 38), whole, pipe), "");
    }
}

// A record past the end of a compressed payload whose stream is also
// damaged: the decoder's verdict comes first.
TEST(CollectionReader, InACompressedPayloadTheDecodersVerdictComesBeforeTheDirectorys) {
    std::string records = Directory({{"Data", "lines"}, {"other", "x"}});
    records[records.size() - 5] = 2;  // past the end
    const std::string padded = records + std::string(5000, 'p');
    for (const bool pipe : {false, true}) {
        std::string stream = testlib::Compressed(padded);
        Recorder walked;
        // The records end inside the payload: the second one reads on into
        // the padding and the walk is whole.
        EXPECT_EQ(ReadReport(Collection(stream, 38), walked, pipe), "");
        stream = testlib::Compressed(records);
        Recorder past;
        EXPECT_EQ(ReadReport(Collection(stream, 38), past, pipe), "EReadError: Stream read error");
        stream.resize(stream.size() - 1);
        Recorder cut;
        EXPECT_EQ(ReadReport(Collection(stream, 38), cut, pipe), "ECorruptFile: File is corrupt.");
    }
}

// An encrypted payload whose pad count is past its end is damaged however
// its directory reads, also when it is only found at the end of a pipe.
TEST(CollectionReader, AnEncryptedPayloadsBadPadCountComesBeforeTheDirectory) {
    std::string records = Directory({{"Data", "lines"}, {"other", "x"}});
    records[records.size() - 5] = 2;  // past the end
    // Zero bytes up to a last byte that counts 200 pad bytes: more than
    // the payload holds.
    std::string plain = records;
    plain.append(7 - plain.size() % 8, '\0');
    plain.push_back('\xC8');
    ASSERT_LT(plain.size(), 201u);
    const std::string file = Collection(testlib::EncryptedBlocks(plain, kKey), 0, 42);
    for (const bool pipe : {false, true}) {
        Recorder visitor;
        EXPECT_EQ(ReadReport(file, visitor, pipe), "ECorruptFile: File is corrupt.") << pipe;
    }
}

// Every rule a whole file can break reaches the caller named, in the
// exception its report line comes from.
TEST(CollectionReader, EachRuleARefusedFileBreaksIsNamed) {
    using testlib::Bytes;
    const std::string records = Directory({{"Data", "lines"}});
    std::string bad_pad = records;  // zero bytes up to a count of 200 pad bytes
    bad_pad.append(7 - bad_pad.size() % 8, '\0');
    bad_pad.push_back('\xC8');
    std::string cut_stream = testlib::Compressed(records);
    cut_stream.resize(cut_stream.size() - 1);
    const std::string no_signature = "\x01\x02\x03\x04\x05\x06\x07\x09" + records.substr(8);
    const std::string head = DirectoryStart(2) + DirectoryRecord("Data", "lines");
    struct Case {
        const char* what;
        std::string file;
        std::string key;
        CollectionFault fault;
        std::optional<LzhFault> lzh;
        // Where it differs, the fault of the same bytes from a pipe, whose
        // payload has no size known in advance.
        std::optional<CollectionFault> in_a_pipe = std::nullopt;
    };
    const Case cases[] = {
        {"one byte", "\x26", "quail", CollectionFault::kMarksCut, {}},
        {"a stored payload without the signature",
         Collection(no_signature),
         "quail",
         CollectionFault::kNoSignature,
         {}},
        {"a compressed one",
         Collection(testlib::Compressed(no_signature), 38),
         "quail",
         CollectionFault::kNoSignature,
         {}},
        {"an empty key",
         Collection(testlib::Encrypted(records, kKey), 0, 42),
         "",
         CollectionFault::kEmptyKey,
         {}},
        {"a pad count past the payload",
         Collection(testlib::EncryptedBlocks(bad_pad, kKey), 0, 42),
         "quail",
         CollectionFault::kPadCountPastPayload,
         {}},
        {"a compressed stream cut", Collection(cut_stream, 38), "quail",
         CollectionFault::kCompressedStreamBad, LzhFault::kStreamCut},
        {"the count cut",
         Collection(records.substr(0, 10)),
         "quail",
         CollectionFault::kCountCut,
         {}},
        {"a name cut", Collection(head + "\x05"), "quail", CollectionFault::kNameCut, {}},
        {"a data length cut",
         Collection(head + Bytes().Short("x").U16(0).str()),
         "quail",
         CollectionFault::kDataLengthCut,
         {}},
        {"a negative length",
         Collection(head + Bytes().Short("x").I32(-1).str()),
         "quail",
         CollectionFault::kNegativeLength,
         {}},
        {"a length past the payload",
         Collection(head + Bytes().Short("x").I32(9).str()),
         "quail",
         CollectionFault::kLengthPastPayload,
         {},
         CollectionFault::kDataCut},
    };
    // The fault and the -lh5- rule a read ends in, as numbers (-1: none).
    struct Found {
        int fault = -1;  // the CollectionFault
        int lzh = -1;    // the LzhFault
    };
    const auto found_in = [](const std::string& file, const std::string& key, bool pipe) {
        MemorySource input(BytesOf(file), pipe);
        CollectionOptions options;
        options.key = key;
        CollectionReader reader(input, options);
        Found found;
        try {
            Recorder().Pull(reader);
        } catch (const ECorruptFile& e) {
            found.fault = static_cast<int>(e.Fault());
            if (e.Lzh()) found.lzh = static_cast<int>(*e.Lzh());
        } catch (const ECollectionReadError& e) {
            found.fault = static_cast<int>(e.Fault());
        }
        return found;
    };
    for (const Case& c : cases) {
        for (const bool pipe : {false, true}) {
            const Found found = found_in(c.file, c.key, pipe);
            const CollectionFault fault = pipe && c.in_a_pipe ? *c.in_a_pipe : c.fault;
            EXPECT_EQ(found.fault, static_cast<int>(fault)) << c.what << (pipe ? ", a pipe" : "");
            EXPECT_EQ(found.lzh, c.lzh ? static_cast<int>(*c.lzh) : -1) << c.what;
        }
    }
}

// A pipe that delivers start and then zero bytes until limit bytes have
// passed: a payload longer than any the format allows, without the memory.
class LongPipe final : public InputSource {
public:
    LongPipe(std::string start, std::uint64_t limit) : start_(std::move(start)), limit_(limit) {}

    std::size_t Read(std::uint8_t* destination, std::size_t n) override {
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, limit_ - position_));
        std::memset(destination, 0, n);
        if (position_ < start_.size()) {
            const auto from = static_cast<std::size_t>(position_);
            start_.copy(reinterpret_cast<char*>(destination), std::min(n, start_.size() - from),
                        from);
        }
        position_ += n;
        return n;
    }
    std::optional<std::uint64_t> Size() const override { return std::nullopt; }
    std::uint64_t Position() const override { return position_; }
    std::size_t ReadAt(std::uint64_t, std::uint8_t*, std::size_t) override { return 0; }
    void SeekTo(std::uint64_t) override {}
    bool Unchanged() const override { return true; }

private:
    std::string start_;           // the first bytes
    std::uint64_t limit_;         // where the pipe ends
    std::uint64_t position_ = 0;  // bytes delivered
};

// A pipe is counted as it is read: a payload over 2^31 - 1 bytes is out of
// memory, also when its directory failed long before the count was
// reached; one byte less is judged on its bytes.
TEST(CollectionReader, APipesPayloadOverTheLimitIsOutOfMemoryWhateverElseIsWrong) {
    const std::string directory = Directory({{"Data", "lines"}, {"other", "x"}});
    std::string negative = directory;  // the second record's length is -1
    negative.replace(negative.size() - 5, 4, "\xFF\xFF\xFF\xFF");
    const std::string marks("\0\0", 2);
    const std::uint64_t largest = kMaxPayloadSize + marks.size();
    for (const std::string& payload : {directory, negative}) {
        Recorder visitor;
        LongPipe over(marks + payload, largest + 1);
        EXPECT_THROW(Read(over, visitor), std::bad_alloc);
    }
    Recorder visitor;
    LongPipe at_limit(marks + negative, largest);
    EXPECT_THROW(Read(at_limit, visitor), EReadError);

    // A record passed over counts once: 1.5 GiB of it is within the limit.
    const std::int32_t big = 3 << 29;
    const std::string one_big = DirectoryStart(1) + testlib::Bytes().Short("skip").I32(big).str();
    Recorder passes;
    LongPipe within(marks + one_big,
                    marks.size() + one_big.size() + static_cast<std::uint64_t>(big));
    EXPECT_NO_THROW(Read(within, passes));
    EXPECT_EQ(passes.calls, std::vector<std::string>{"want skip"});
}

// An input that reads as a regular file but is no longer the file it was
// when opened: the second pass for a record wanted later ends as a cut
// file does.
class ChangingFile final : public InputSource {
public:
    explicit ChangingFile(const std::string& bytes) : bytes_(bytes), source_(BytesOf(bytes_)) {}

    std::size_t Read(std::uint8_t* destination, std::size_t n) override {
        return source_.Read(destination, n);
    }
    std::uint64_t Skip(std::uint64_t n) override { return source_.Skip(n); }
    std::optional<std::uint64_t> Size() const override { return source_.Size(); }
    std::uint64_t Position() const override { return source_.Position(); }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* destination, std::size_t n) override {
        return source_.ReadAt(offset, destination, n);
    }
    // A second pass finds the file changed, and reads it as ended.
    void SeekTo(std::uint64_t) override {
        changed_ = true;
        source_.SeekTo(bytes_.size());
    }
    bool Unchanged() const override { return !changed_; }

private:
    std::string bytes_;     // the file as first read
    MemorySource source_;   // reads bytes_
    bool changed_ = false;  // a second pass has begun
};

TEST(CollectionReader, ASecondPassOverAFileThatChangedEndsAsACutFileDoes) {
    const std::string records = Directory({{"Data", "lines"}, {"Version", "v"}});
    const std::pair<Layering, const char*> cases[] = {
        {kLayerings[0], "EReadError: Stream read error"},
        {kLayerings[1], "ECorruptFile: File is corrupt."},
        {kLayerings[2], "ECorruptFile: File is corrupt."},
        {kLayerings[3], "ECorruptFile: File is corrupt."},
    };
    for (const auto& [layers, report] : cases) {
        ChangingFile input(Wrap(records, layers));
        Recorder visitor;
        visitor.later = "Data";
        try {
            Read(input, visitor);
            ADD_FAILURE() << layers.name << ": read";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.ClassName()) + ": " + e.Message(), report) << layers.name;
        }
        EXPECT_EQ(visitor.calls.back(), "read v") << layers.name << ": Data was never handed over";
    }
}

}  // namespace
}  // namespace linkdb2txt
