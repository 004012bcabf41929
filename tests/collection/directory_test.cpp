// The directory walk: records in order, each fault of the directory named
// by the rule it breaks, and the walk stopping there with the records
// before it delivered.
#include "collection/directory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

using testlib::BytesOf;
using testlib::DirectoryRecord;
using testlib::DirectoryStart;

// Walks payload (signature included) and gives "NAME=DATA" per record,
// then the fault, if any.
struct Walk {
    std::vector<std::string> records;      // each record met, with its data
    std::optional<CollectionFault> fault;  // where the walk stopped
};
// A known size lets the directory check a record's length against the payload before its data is
// read; without it, a cut shows only when the data runs out.
Walk WalkOf(const std::string& payload, bool size_known) {
    MemorySource source(BytesOf(payload));
    Directory directory(source,
                        size_known ? std::optional<std::uint64_t>(payload.size()) : std::nullopt);
    Walk walk;
    // The signature has to be consumed first, because Next starts at the record count behind it.
    EXPECT_TRUE(directory.ReadSignature());
    while (const auto head = directory.Next()) {
        std::string record(head->name);
        // The buffer takes the length the record claims, and the resize below trims it to the
        // bytes that arrived. A record claiming 2 bytes with 1 present is therefore kept as
        // "Data=x", without a padding zero.
        std::string data(static_cast<std::size_t>(head->place.length), '\0');
        data.resize(directory.ReadData(reinterpret_cast<std::uint8_t*>(data.data()), data.size()));
        walk.records.push_back(record + "=" + data);
    }
    // Next returns nothing both at the regular end and at a fault, so only this value tells the
    // two apart.
    walk.fault = directory.Fault();
    return walk;
}

TEST(Directory, EachFaultIsNamedAndTheRecordsBeforeItAreDelivered) {
    using testlib::Bytes;
    const auto count = [](std::int32_t n) { return Bytes().I32(n).str(); };
    const std::string good = DirectoryRecord("Version", "v");
    // A record of "Data" whose length says 2 and whose data holds 1 byte.
    const std::string one_of_two = Bytes().Short("Data").I32(2).Raw("x").str();
    struct Case {
        const char* what;
        std::string after_signature;  // the payload after its signature
        bool size_known;              // the walk knows the payload's size
        std::vector<std::string> records;
        // Empty when the walk must end without a fault.
        std::optional<CollectionFault> fault;
    };
    // The cuts fall inside a field: 2 of the count's 4 bytes, 1 of the name length's 2, 2 of the
    // data length's 4. The same one_of_two bytes appear twice: with the size known the record is
    // refused before delivery, otherwise its single byte is delivered first. A count of 3 over one
    // record fails at the second record's name.
    const Case cases[] = {
        {"a whole directory", count(1) + good, true, {"Version=v"}, {}},
        {"a count of zero or below is empty", count(-5) + good, true, {}, {}},
        {"the count cut", count(2).substr(0, 2), true, {}, CollectionFault::kCountCut},
        {"a name length cut",
         count(2) + good + "\x04",
         true,
         {"Version=v"},
         CollectionFault::kNameCut},
        {"a name cut",
         count(2) + good + Bytes().U16(4).Raw("Da").str(),
         true,
         {"Version=v"},
         CollectionFault::kNameCut},
        {"a data length cut",
         count(2) + good + Bytes().Short("Data").U16(1).str(),
         true,
         {"Version=v"},
         CollectionFault::kDataLengthCut},
        {"a negative length",
         count(2) + good + Bytes().Short("Data").I32(-1).str(),
         true,
         {"Version=v"},
         CollectionFault::kNegativeLength},
        {"a length past the known end",
         count(1) + one_of_two,
         true,
         {},
         CollectionFault::kLengthPastPayload},
        {"data cut where the size is not known",
         count(1) + one_of_two,
         false,
         {"Data=x"},
         CollectionFault::kDataCut},
        {"a count past the records",
         count(3) + good,
         true,
         {"Version=v"},
         CollectionFault::kNameCut},
    };
    for (const Case& c : cases) {
        // Only the signature is kept from the helper's start, since each case brings its own
        // count.
        const Walk walk =
            WalkOf(DirectoryStart(0).substr(0, kSignatureSize) + c.after_signature, c.size_known);
        EXPECT_EQ(walk.records, c.records) << c.what;
        EXPECT_EQ(walk.fault, c.fault) << c.what;
    }
}

TEST(Directory, OnlyTheSignaturesBytesAreReadToRefuseIt) {
    // The 1000 trailing bytes give a read that goes too far something to consume, which the
    // position would then show.
    const std::string payload = "\x01\x02\x03\x04\x05\x06\x07\x09" + std::string(1000, 'x');
    MemorySource source(BytesOf(payload));
    Directory directory(source, std::nullopt);
    EXPECT_FALSE(directory.ReadSignature());
    EXPECT_EQ(source.Position(), kSignatureSize);
}

TEST(Directory, GoToMakesARecordMetBeforeTheCurrentOne) {
    const std::string payload = testlib::Directory({{"Data", "the data"}, {"Version", "v"}});
    MemorySource first(BytesOf(payload));
    Directory walk(first, payload.size());
    ASSERT_TRUE(walk.ReadSignature());
    const auto data = walk.Next();
    ASSERT_TRUE(data);

    // The second walk starts on a fresh source and calls neither ReadSignature nor Next: the saved
    // place alone must be enough.
    MemorySource second(BytesOf(payload));
    Directory again(second, payload.size());
    ASSERT_TRUE(again.GoTo(data->place));
    // The buffer is larger than the record's 8 bytes, so ReadData must stop at the record's end
    // and not run into "Version".
    std::string bytes(16, '\0');
    bytes.resize(again.ReadData(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(bytes, "the data");
    // "Version" does follow in the payload, yet a directory positioned by GoTo does not walk on to
    // it.
    EXPECT_FALSE(again.Next()) << "no record after the one gone to";

    // The source holds 20 bytes and its size is not given, so GoTo finds out that place 100 is out
    // of reach only by trying to get there.
    MemorySource shorter(BytesOf(payload.substr(0, 20)));
    Directory cut(shorter, std::nullopt);
    EXPECT_FALSE(cut.GoTo(RecordPlace{100, 1}));
}

}  // namespace
}  // namespace linkdb2txt
