#include "converter/database_reader.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testlib/collection_helpers.h"
#include "testlib/recorded_database.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

using testlib::Bytes;
using testlib::Collection;
using testlib::DataStream;
using testlib::Directory;
using testlib::Entry;
using testlib::Group;
using testlib::VersionStream;

constexpr ShortDateFormat kMdy{};

// The collection file and everything the reader handed on from it.
struct Loaded {
    std::string file;
    testlib::RecordedDatabase database;
    ReadSummary summary;
};

// Reads the link database of a collection file held in memory, as a
// regular file or as a pipe.
ReadSummary ReadFile(const std::string& file, LinkDatabaseSink& sink, bool pipe = false) {
    MemorySource input(testlib::BytesOf(file), pipe);
    return ReadLinkDatabase(input, CollectionOptions{}, kMdy, sink);
}

std::unique_ptr<Loaded> Read(const std::vector<testlib::NamedStream>& named) {
    auto loaded = std::make_unique<Loaded>();
    loaded->file = Collection(Directory(named));
    loaded->summary = ReadFile(loaded->file, loaded->database);
    return loaded;
}

std::unique_ptr<Loaded> ReadData(const std::string& data, std::int32_t format = 122) {
    return Read({{"Version", VersionStream(format)}, {"Data", data}});
}

Entry Current(std::string a, std::string date_a = "", std::uint8_t status = 0,
              std::string tail = "\"x\"") {
    Entry e;
    e.text_a = std::move(a);
    e.text_b = "B";
    e.date_a = std::move(date_a);
    e.date_b = "1/2/2003";
    e.status = status;
    e.text_c = "C";
    e.tail = std::move(tail);
    return e;
}

Entry Older(std::string a, std::uint8_t flag, std::string status_text) {
    Entry e;
    e.text_a = std::move(a);
    e.text_b = "B";
    e.date_a = "12/16/2026 14:07:13";
    e.flag = flag;
    e.text_c = "C";
    e.status_text = std::move(status_text);
    e.tail1 = "t1";
    e.tail2 = "t2";
    e.tail3 = "t3";
    return e;
}

TEST(LinkDatabaseReader, ReadsTheCurrentLayout) {
    const auto r = ReadData(
        DataStream({{"Search", {Current("http://a/", "12/16/2026 14:07", 3)}}, {"Empty", {}}}));
    const auto& groups = r->database.groups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "Search");
    ASSERT_EQ(groups[0].entries.size(), 1u);
    const testlib::RecordedEntry& f = groups[0].entries[0];
    EXPECT_EQ(f.text_a, "http://a/");
    EXPECT_EQ(f.text_b, "B");
    EXPECT_EQ(f.text_c, "C");
    EXPECT_EQ(f.date_a, 46372) << "the day: the export shows no time";
    EXPECT_EQ(f.date_b, 37623);
    EXPECT_EQ(f.status, 3);
    EXPECT_EQ(f.quoted_tail, "\"x\"");
    EXPECT_EQ(groups[1].name, "Empty");
    EXPECT_TRUE(groups[1].entries.empty());
}

TEST(LinkDatabaseReader, TheFormatNumberChoosesTheLayout) {
    const std::string older = DataStream({{"G", {Older("a", 0, "< online >")}}}, true);
    const std::string current = DataStream({{"G", {Current("a")}}}, false);
    struct Case {
        std::vector<testlib::NamedStream> streams;
        bool expect_older;
    };
    const Case cases[] = {
        {{{"Data", older}}, true},  // no Version stream
        {{{"Version", VersionStream(121)}, {"Data", older}}, true},
        {{{"Version", VersionStream(-5)}, {"Data", older}}, true},
        {{{"Version", VersionStream(122)}, {"Data", current}}, false},
        {{{"Version", VersionStream(500)}, {"Data", current}}, false},
        {{{"Version", std::string("\x7A", 1)}, {"Data", current}}, false},  // short: high bytes 0
        {{{"Version", ""}, {"Data", older}}, true},
    };
    for (const Case& c : cases) {
        const auto r = Read(c.streams);
        ASSERT_EQ(r->database.groups.size(), 1u);
        ASSERT_EQ(r->database.groups[0].entries.size(), 1u);
        const testlib::RecordedEntry& f = r->database.groups[0].entries[0];
        EXPECT_EQ(f.text_c, "C");
        EXPECT_EQ(f.quoted_tail, c.expect_older ? "\"t1\",\"t2\",\"t3\"" : "\"x\"");
    }
}

TEST(LinkDatabaseReader, OlderLayoutCombinesStatusTextAndFlag) {
    struct Case {
        const char* text;
        std::uint8_t flag;
        std::uint8_t status;
    };
    const Case cases[] = {
        {"  < ONLINE >\t", 0, 1},   {"  < ONLINE >\t", 1, 24},
        {"< Unchecked >", 0, 0},    {"< deleted >", 0, 2},
        {"< unavailable >", 2, 49}, {"< invalid URL >", 0, 4},
        {"< duplicate >", 0, 5},    {"online", 0, 0},
        {"something else", 1, 23},  {"<online>", 0, 0},
        {"< duplicate >", 10, 235}, {"< duplicate >", 11, 2},  // wraps in a byte
    };
    for (const Case& c : cases) {
        const auto r = ReadData(DataStream({{"G", {Older("a", c.flag, c.text)}}}, true), 121);
        ASSERT_EQ(r->database.groups.at(0).entries.size(), 1u);
        EXPECT_EQ(r->database.groups[0].entries[0].status, c.status)
            << c.text << " flag " << int{c.flag};
    }
}

TEST(LinkDatabaseReader, OlderLayoutJoinsTheTailTrimmingOnlyTheThirdValue) {
    Entry e = Older("a", 0, "");
    e.tail1 = "a";
    e.tail2 = "b,c";
    e.tail3 = " d ";
    const auto r = ReadData(DataStream({{"G", {e}}}, true), 121);
    EXPECT_EQ(r->database.groups.at(0).entries.at(0).quoted_tail, "\"a\",\"b,c\",\"d\"");
    std::string tail = "kept";
    AppendJoinedTail(" a ", "\"", "\x01 x\x20", tail);
    EXPECT_EQ(tail, "kept\" a \",\"\"\",\"x\"");
}

TEST(LinkDatabaseReader, DatesThatDoNotParseStayZero) {
    const auto r = ReadData(DataStream({{"G",
                                         {Current("a", "not a date"), Current("b", "31/12/2026"),
                                          Current("c", "2/30/2026"), Current("d", "")}}}));
    for (const testlib::RecordedEntry& f : r->database.groups.at(0).entries)
        EXPECT_EQ(f.date_a, 0) << f.text_a;
}

TEST(LinkDatabaseReader, MissingOrEmptyDataGivesNoGroups) {
    EXPECT_TRUE(Read({{"Version", VersionStream(122)}})->database.groups.empty());
    EXPECT_TRUE(Read({{"Version", VersionStream(122)}, {"Data", ""}})->database.groups.empty());
    EXPECT_TRUE(Read({})->database.groups.empty());
}

TEST(LinkDatabaseReader, CountsOfZeroOrBelow) {
    // A negative group count: no groups at all.
    EXPECT_TRUE(
        ReadData(Bytes().I32(-1).Short("h").Short("G").I32(0).str())->database.groups.empty());
    // An entry count of 0 or below: that group is empty and reading goes on.
    const std::string data = Bytes()
                                 .I32(3)
                                 .Short("h")
                                 .Short("neg")
                                 .I32(-7)
                                 .Short("zero")
                                 .I32(0)
                                 .Short("last")
                                 .I32(0)
                                 .str();
    const auto r = ReadData(data);
    ASSERT_EQ(r->database.groups.size(), 3u);
    EXPECT_EQ(r->database.groups[0].name, "neg");
    EXPECT_EQ(r->database.groups[2].name, "last");
    for (const auto& g : r->database.groups) EXPECT_TRUE(g.entries.empty());
}

TEST(LinkDatabaseReader, HugeCountsAreBoundedByTheBytesPresent) {
    // 2^31-1 groups in a tiny stream: only as many as 6-byte groups fit.
    const std::string data =
        Bytes().I32(0x7FFFFFFF).Short("").Short("G").I32(0).Raw("pad....").str();
    const auto r = ReadData(data);
    EXPECT_LE(r->database.groups.size(), data.size() / 6);
    EXPECT_EQ(r->database.groups.at(0).name, "G");
    // The older layout needs 10 bytes a group.
    const auto older =
        ReadData(Bytes().I32(0x7FFFFFFF).Short("").Raw(std::string(40, '\0')).str(), 121);
    EXPECT_EQ(older->database.groups.size(), 4u);

    // 2^31-1 entries: reading stops where the bytes do.
    const std::string entries =
        Bytes().I32(1).Short("").Short("G").I32(0x7FFFFFFF).str() +
        DataStream({{"", {Current("one"), Current("two")}}}, false, "").substr(12);
    const auto e = ReadData(entries);
    ASSERT_EQ(e->database.groups.size(), 1u);
    EXPECT_LE(e->database.groups[0].entries.size(), 3u);
    EXPECT_EQ(e->database.groups[0].entries.at(0).text_a, "one");
    EXPECT_EQ(e->database.groups[0].entries.at(1).text_a, "two");
}

TEST(LinkDatabaseReader, AShortReadEndsTheReadingAndKeepsWhatArrived) {
    const std::string full = DataStream({{"First", {Current("http://one/", "12/16/2026")}},
                                         {"Second", {Current("http://two/", "12/16/2026")}},
                                         {"Third", {}}});
    // Where each cut leaves the reader, described by what the model holds.
    struct Case {
        std::size_t keep;  // bytes of Data kept
        std::size_t groups;
        std::string first_name;
        std::size_t first_entries;
        std::string text_a;  // of the first entry, when there is one
        double date_a;
    };
    // Offsets: count 0-3, header 4-10, "First" 11-17, E 18-21, entry text A
    // length 22-23 and bytes 24-34, text B 35-37, date A 38-49, ...
    const Case cases[] = {
        {3, 0, "", 0, "", 0},                   // the count is cut: nothing
        {8, 0, "", 0, "", 0},                   // the header is cut: no groups yet
        {14, 0, "", 0, "", 0},                  // 3 bytes left cannot back a group
        {17, 1, "Firs", 0, "", 0},              // the name is cut: it keeps what arrived
        {20, 1, "First", 0, "", 0},             // the entry count is cut
        {30, 3, "First", 1, "http:/", 0},       // text A is cut: the entry stays with what arrived
        {45, 3, "First", 1, "http://one/", 0},  // date A is cut: it stays 0
        {50, 3, "First", 1, "http://one/", 46372},
    };
    for (const Case& c : cases) {
        const auto r = ReadData(full.substr(0, c.keep));
        const auto& groups = r->database.groups;
        ASSERT_EQ(groups.size(), c.groups) << "cut at " << c.keep;
        if (c.groups == 0) continue;
        EXPECT_EQ(groups[0].name, c.first_name) << "cut at " << c.keep;
        ASSERT_EQ(groups[0].entries.size(), c.first_entries) << "cut at " << c.keep;
        for (std::size_t i = 1; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i].name, "") << "groups not reached keep no name";
            EXPECT_TRUE(groups[i].entries.empty());
        }
        if (c.first_entries == 0) continue;
        EXPECT_EQ(groups[0].entries[0].text_a, c.text_a) << "cut at " << c.keep;
        EXPECT_EQ(groups[0].entries[0].date_a, c.date_a) << "cut at " << c.keep;
    }
    // Every cut reads without failing, never yields more than the whole,
    // and is reported as cut; only the whole stream and the empty one (an
    // empty database) are not.
    for (std::size_t keep = 0; keep <= full.size(); ++keep) {
        const auto r = ReadData(full.substr(0, keep));
        EXPECT_LE(r->database.groups.size(), 3u);
        EXPECT_EQ(r->summary.cut, keep > 0 && keep < full.size()) << "cut at " << keep;
    }
}

// An entry cut anywhere keeps exactly the fields that arrived: the ones
// before the cut whole, the cut one as far as it goes, the rest empty, and
// no date counted twice however the entry was read.
TEST(LinkDatabaseReader, AnEntryCutAtAnyByteKeepsTheFieldsThatArrived) {
    Entry whole = Current("http://one.example/", "12/16/2026", 3, "\"a\",\"b\"");
    whole.date_b = "not a date";
    whole.text_c = "notes";
    const std::string full = DataStream({{"G", {whole, whole}}});
    const auto complete = ReadData(full);
    ASSERT_EQ(complete->database.groups.at(0).entries.size(), 2u);
    const testlib::RecordedEntry& model = complete->database.groups[0].entries[0];
    EXPECT_EQ(complete->summary.date_texts, 4u);
    EXPECT_EQ(complete->summary.bad_dates, 2u);
    for (std::size_t keep = 0; keep < full.size(); ++keep) {
        const auto r = ReadData(full.substr(0, keep));
        EXPECT_LE(r->summary.date_texts, 4u) << "cut at " << keep;
        EXPECT_LE(r->summary.bad_dates, 2u) << "cut at " << keep;
        if (r->database.groups.empty() || r->database.groups[0].entries.empty()) continue;
        const testlib::RecordedEntry& last = r->database.groups[0].entries.back();
        // The fields in stored order, each a prefix of the whole one; after
        // the first that is not whole, nothing.
        const std::pair<std::string, std::string> texts[] = {{last.text_a, model.text_a},
                                                             {last.text_b, model.text_b},
                                                             {last.text_c, model.text_c},
                                                             {last.quoted_tail, model.quoted_tail}};
        bool cut = false;
        for (const auto& [got, was] : texts) {
            if (cut) {
                EXPECT_EQ(got, "") << "cut at " << keep << ": a field after the cut";
                continue;
            }
            EXPECT_EQ(was.substr(0, got.size()), got) << "cut at " << keep;
            cut = got != was;
        }
        if (last.text_b != model.text_b) {
            EXPECT_EQ(last.status, 0) << "cut at " << keep << ": the status comes after text B";
        }
        EXPECT_TRUE(last.date_a == 0 || last.date_a == model.date_a) << "cut at " << keep;
    }
}

TEST(LinkDatabaseReader, AnEntryIsHandedOnEvenWhenNoneOfItsFieldsArrived) {
    // The stream ends right after an entry count of 2: the first entry is
    // still written, with empty texts and zero dates, and the reading ends.
    const auto r = ReadData(Bytes().I32(1).Short("h").Short("G").I32(2).str());
    ASSERT_EQ(r->database.groups.size(), 1u);
    ASSERT_EQ(r->database.groups[0].entries.size(), 1u);
    const testlib::RecordedEntry& e = r->database.groups[0].entries[0];
    EXPECT_EQ(e.text_a + e.text_b + e.text_c + e.quoted_tail, "");
    EXPECT_EQ(e.date_a, 0);
    EXPECT_EQ(e.date_b, 0);
    EXPECT_EQ(r->summary.entries, 1u);
    EXPECT_TRUE(r->summary.cut);
}

TEST(LinkDatabaseReader, CountsWhatTheExportKeepsLessOf) {
    // Every entry's second date reads; the first varies.
    const std::string complete =
        DataStream({{"G",
                     {Current("a", "12/16/2026 14:07"), Current("b", "31.12.2000"),
                      Current("c", " \t "), Current("d", ""), Current("e", "2/30/2026")}}});
    // Offsets as in AShortReadEndsTheReadingAndKeepsWhatArrived: the first
    // entry's date A spans bytes 38 to 57, so 45 cuts it.
    const std::string one = DataStream({{"First", {Current("http://one/", "12/16/2026")}}});
    struct Case {
        const char* what;
        std::string data;
        std::size_t entries, date_texts, bad_dates;
        bool cut;
    };
    const Case cases[] = {
        {"dates that do not read; blank ones are no dates", complete, 5, 8, 2, false},
        {"a date cut by the end of the stream is the cut's", one.substr(0, 45), 1, 0, 0, true},
        {"a group count the bytes cannot back",
         Bytes().I32(5).Short("h").Short("G").I32(0).Short("H").I32(0).str(), 0, 0, 0, true},
        {"an entry count the bytes cannot back",
         Bytes().I32(1).Short("h").Short("G").I32(3).str() +
             DataStream({{"", {Current("x")}}}, false, "").substr(12),
         2, 1, 0, true},
        {"a Data stream too short for its group count", std::string("\x01\x00", 2), 0, 0, 0, true},
        {"a negative group count is an empty database", Bytes().I32(-1).Short("h").str(), 0, 0, 0,
         false},
        {"an empty Data stream is an empty database", "", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const ReadSummary s = ReadData(c.data)->summary;
        EXPECT_EQ(s.entries, c.entries) << c.what;
        EXPECT_EQ(s.date_texts, c.date_texts) << c.what;
        EXPECT_EQ(s.bad_dates, c.bad_dates) << c.what;
        EXPECT_EQ(s.cut, c.cut) << c.what;
    }
    EXPECT_FALSE(Read({{"Version", VersionStream(122)}})->summary.cut) << "no Data stream";
}

TEST(LinkDatabaseReader, HandsOnEachEntryBeforeReadingTheNext) {
    // What the sink raises (a failed write, memory running out) is no
    // damage in the file: it ends the walk and reaches the caller.
    class FailsOnSecondEntry final : public LinkDatabaseSink {
    public:
        void BeginGroup(std::string_view) override {}
        void AddEntry(const LinkEntry& entry) override {
            seen.emplace_back(entry.text_a);
            if (seen.size() == 2) throw std::bad_alloc();
        }
        void EndGroup() override {}
        std::vector<std::string> seen;
    };
    const auto loaded =
        ReadData(DataStream({{"G", {Current("one"), Current("two"), Current("three")}}}));
    FailsOnSecondEntry sink;
    EXPECT_THROW(ReadFile(loaded->file, sink), std::bad_alloc);
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"one", "two"}));
}

TEST(LinkDatabaseReader, OlderTailsDoNotOutliveTheirEntry) {
    // The joined tail is built in scratch space reused for the next entry;
    // each entry must still arrive with its own.
    Entry first = Older("a", 0, "");
    first.tail1 = "a long first value that needs more room";
    Entry second = Older("b", 0, "");
    second.tail1 = "x";
    const auto r = ReadData(DataStream({{"G", {first, second}}}, true), 121);
    ASSERT_EQ(r->database.groups.at(0).entries.size(), 2u);
    EXPECT_EQ(r->database.groups[0].entries[0].quoted_tail,
              "\"a long first value that needs more room\",\"t2\",\"t3\"");
    EXPECT_EQ(r->database.groups[0].entries[1].quoted_tail, "\"x\",\"t2\",\"t3\"");
}

// Where Version and Data stand in the directory decides nothing: Data
// read before its Version is read once the directory is done, from a
// second pass over a regular file or from memory for a pipe.
TEST(LinkDatabaseReader, VersionAndDataInAnyOrderAndTheFirstOfEachName) {
    const std::string older = DataStream({{"Old", {Older("o", 1, "< online >")}}}, true);
    const std::string current = DataStream({{"New", {Current("n")}}});
    struct Case {
        const char* what;
        std::vector<testlib::NamedStream> streams;
        const char* group;  // the one group's name, "" for no group
    };
    const Case cases[] = {
        {"Version first",
         {{"Version", VersionStream(121)}, {"other", "x"}, {"Data", older}},
         "Old"},
        {"Data first", {{"Data", older}, {"other", "x"}, {"Version", VersionStream(121)}}, "Old"},
        {"Data first, current layout", {{"Data", current}, {"Version", VersionStream(122)}}, "New"},
        {"no Version is format 0", {{"Data", older}}, "Old"},
        {"a later DATA is passed over",
         {{"Version", VersionStream(122)}, {"Data", current}, {"DATA", older}},
         "New"},
        {"a later version is passed over",
         {{"Data", older}, {"VERSION", VersionStream(121)}, {"version", VersionStream(122)}},
         "Old"},
        {"an empty first Data is an empty database", {{"data", ""}, {"Data", current}}, ""},
    };
    for (const Case& c : cases) {
        for (const bool pipe : {false, true}) {
            testlib::RecordedDatabase database;
            const ReadSummary summary = ReadFile(Collection(Directory(c.streams)), database, pipe);
            EXPECT_FALSE(summary.cut) << c.what;
            if (*c.group == '\0') {
                EXPECT_TRUE(database.groups.empty()) << c.what;
                continue;
            }
            ASSERT_EQ(database.groups.size(), 1u) << c.what << (pipe ? " (pipe)" : "");
            EXPECT_EQ(database.groups[0].name, c.group) << c.what;
            ASSERT_EQ(database.groups[0].entries.size(), 1u) << c.what;
            EXPECT_EQ(database.groups[0].entries[0].text_b, "B")
                << c.what << ": read in its own layout";
        }
    }
}

// The Data stream is read a window at a time.  entries and group names of
// every size, laid so that the window's edge falls inside each kind of
// field, read whole; only the stream's true end cuts.
TEST(LinkDatabaseReader, FieldsThatAWindowsEdgeCutsAreReadWhole) {
    std::vector<Group> groups;
    std::size_t expected_entries = 0;
    for (int g = 0; g < 6; ++g) {
        Group group;
        group.name =
            std::string(static_cast<std::size_t>(g) * 13007 % 65536, static_cast<char>('A' + g));
        for (int i = 0; i < 9; ++i) {
            const auto size = [&](int salt) {
                return static_cast<std::size_t>((g * 31 + i * 17 + salt) * 7919 % 65536);
            };
            Entry e;
            e.text_a.assign(size(1), 'a');
            e.text_b.assign(size(3), 'b');
            e.date_a = "12/16/2026 14:07";
            e.date_b = "1/2/2003";
            e.status = 1;
            // A tail of commas, quoted.
            e.tail.assign(1, '"');
            e.tail.append(size(2), ',');
            e.tail.push_back('"');
            e.text_c = std::string(size(4), 'c');
            group.entries.push_back(e);
            ++expected_entries;
        }
        groups.push_back(group);
    }
    const std::string data = DataStream(groups);
    ASSERT_GT(data.size(), 3u * 1024 * 1024) << "several windows";
    const auto r = ReadData(data);
    EXPECT_FALSE(r->summary.cut);
    EXPECT_EQ(r->summary.entries, expected_entries);
    EXPECT_EQ(r->summary.date_texts, 2 * expected_entries);
    ASSERT_EQ(r->database.groups.size(), groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(r->database.groups[g].name, groups[g].name) << g;
        ASSERT_EQ(r->database.groups[g].entries.size(), groups[g].entries.size()) << g;
        for (std::size_t i = 0; i < groups[g].entries.size(); ++i) {
            const testlib::RecordedEntry& got = r->database.groups[g].entries[i];
            const Entry& want = groups[g].entries[i];
            EXPECT_EQ(got.text_a, want.text_a) << g << "/" << i;
            EXPECT_EQ(got.text_b, want.text_b) << g << "/" << i;
            EXPECT_EQ(got.text_c, want.text_c) << g << "/" << i;
            EXPECT_EQ(got.quoted_tail, want.tail) << g << "/" << i;
            EXPECT_EQ(got.status, 1) << g << "/" << i;
        }
    }

    // Cut near where the windows end, the stream reads as cut, and the
    // entry it ends in keeps what arrived of its fields.
    for (const std::size_t edge : {std::size_t{1} << 20, std::size_t{2} << 20}) {
        for (std::size_t keep = edge - 3; keep <= edge + 3; ++keep) {
            const auto cut = ReadData(data.substr(0, keep));
            EXPECT_TRUE(cut->summary.cut) << keep;
            EXPECT_LE(cut->summary.entries, expected_entries) << keep;
            ASSERT_FALSE(cut->database.groups.empty()) << keep;
            for (const auto& group : cut->database.groups) {
                for (const auto& e : group.entries) {
                    EXPECT_EQ(e.text_a.find_first_not_of('a'), std::string::npos) << keep;
                    EXPECT_EQ(e.text_c.find_first_not_of('c'), std::string::npos) << keep;
                }
            }
        }
    }
}

TEST(LinkDatabaseReader, TheLongestEntriesReadWholeOneAfterAnother) {
    // Older entries with all nine texts at 65,535 bytes: 589,834 bytes each,
    // the most the window must hold at once.
    Entry longest;
    longest.text_a = std::string(65535, 'a');
    longest.text_b = std::string(65535, 'b');
    longest.date_a = std::string(65535, '1');
    longest.date_b = std::string(65535, '2');
    longest.text_c = std::string(65535, 'c');
    longest.status_text = std::string(65535, ' ');
    longest.tail1 = std::string(65535, 'x');
    longest.tail2 = std::string(65535, 'y');
    longest.tail3 = std::string(65535, 'z');
    const std::string data =
        DataStream({{std::string(5, 'G'), {longest, longest, longest, longest}}}, true);
    const auto r = ReadData(data, 121);
    EXPECT_FALSE(r->summary.cut);
    ASSERT_EQ(r->database.groups.size(), 1u);
    ASSERT_EQ(r->database.groups[0].entries.size(), 4u);
    for (const auto& e : r->database.groups[0].entries) {
        EXPECT_EQ(e.text_a, longest.text_a);
        EXPECT_EQ(e.text_c, longest.text_c);
        EXPECT_EQ(e.quoted_tail.size(), 3 * 65535 + 8u);
    }
    EXPECT_EQ(r->summary.bad_dates, 8u);
}

TEST(StatusFromText, MapsTheKnownTextsAndNothingElse) {
    EXPECT_EQ(StatusFromText("< invalid url >"), 4);
    EXPECT_EQ(StatusFromText("\x01\x20< DUPLICATE >\x20\x1F"), 5);
    EXPECT_EQ(StatusFromText("< d\xC9leted >"), 0);  // only ASCII letters fold
    EXPECT_EQ(StatusFromText(""), 0);
}

}  // namespace
}  // namespace linkdb2txt
