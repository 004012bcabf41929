#include "converter/export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testlib/string_writer.h"

namespace linkdb2txt {
namespace {

// Groups handed to the exporter as the reader would hand them on.
struct LinkDatabase {
    struct Group {
        std::string_view name;
        std::vector<LinkEntry> entries;
    };
    std::vector<Group> groups;
};

std::string Export(const LinkDatabase& database, const ShortDateFormat& format = {}) {
    testlib::StringWriter out;
    LinkExporter exporter(format, out);
    for (const auto& group : database.groups) {
        exporter.BeginGroup(group.name);
        for (const LinkEntry& entry : group.entries) exporter.AddEntry(entry);
        exporter.EndGroup();
    }
    exporter.Finish();
    return out.Text();
}

LinkEntry Entry(std::string_view a, std::string_view b, std::string_view c, DayNumber date_a,
                DayNumber date_b, std::string_view tail) {
    LinkEntry f;
    f.text_a = a;
    f.text_b = b;
    f.text_c = c;
    f.date_a = date_a;
    f.date_b = date_b;
    f.quoted_tail = tail;
    f.status = 5;  // never written
    return f;
}

TEST(Export, WritesBothLineShapesByteForByte) {
    LinkDatabase db;
    db.groups.push_back(
        {"Search",
         {Entry("http://a.example/", "Title", "Notes", 46372, 0, "\"1\",\"2\",\"3\""),
          Entry("", "", "", 0, 0, "")}});
    db.groups.push_back({"Empty", {}});
    const std::string expected =
        "<START>\"Search\",,\"http://a.example/\",,\"Title\",,\"Notes\",,\"12/16/2026\",,"
        "\"12/30/1899\",,\"1\",,\"2\",,\"3\"</START>\r\n"
        "<START>\"Search\",,\"\",,\"\",,\"\",,\"12/30/1899\",,\"12/30/1899\",,</START>\r\n"
        "<START>\"Empty\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\"</START>\r\n";
    EXPECT_EQ(Export(db), expected);
}

TEST(Export, GroupLineHasTheNineValuesOfAThreeValueEntryLine) {
    LinkDatabase db;
    db.groups.push_back({"G", {}});
    const std::string line = Export(db);
    const std::string after_name = line.substr(std::string("<START>\"G").size());
    EXPECT_EQ(after_name.size(), 41u + 2u);  // the literal and CR LF
    EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 18);
}

TEST(Export, OnlyTheTailHasItsCommasDoubled) {
    LinkDatabase db;
    db.groups.push_back({"Say \"hi\", all", {Entry("a,b", "\"q\"", "c", 0, 0, "\"x,y\",\"z\"")}});
    EXPECT_EQ(
        Export(db),
        "<START>\"Say \"hi\", all\",,\"a,b\",,\"\"q\"\",,\"c\",,\"12/30/1899\",,\"12/30/1899\",,"
        "\"x,,y\",,\"z\"</START>\r\n");
}

TEST(Export, WritesBytesUnchangedAndDatesInTheGivenPattern) {
    LinkDatabase db;
    const std::string latin1 = "Caf\xE9 \x80\x00\xFF";
    db.groups.push_back({latin1, {Entry(latin1, "b", "c", 46372, -693593, "")}});
    const std::string text = Export(db, {DateOrder::kDayMonthYear, '.'});
    EXPECT_EQ(text, "<START>\"" + latin1 + "\",,\"" + latin1 +
                        "\",,\"b\",,\"c\",,\"16.12.2026\",,\"01.01.0001\",,</START>\r\n");
}

// The tail is copied eight bytes at a time, so commas are doubled at every
// place in a word and across words: every tail of up to 40 bytes of
// commas and other bytes (a quote, a letter, a byte with the top bit set,
// a zero byte, the bytes beside the comma) in a mix that changes from
// tail to tail, each against the tail with its commas doubled one by one.
TEST(Export, DoublesEveryCommaOfTailsOfEveryLength) {
    constexpr char kOthers[] = "\"a\xFF+-\xAC";
    std::uint32_t x = 0x2468ACE1;
    auto below = [&x](std::uint32_t n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    std::vector<std::string> tails;
    for (std::size_t length = 0; length <= 40; ++length) {
        tails.push_back(std::string(length, ','));  // nothing but commas
        for (int mix = 0; mix < 30; ++mix) {
            const std::uint32_t commas_in_16 = below(17);  // how often a byte is a comma
            std::string tail;
            for (std::size_t i = 0; i < length; ++i) {
                tail += below(16) < commas_in_16 ? ','
                        : below(8) == 0          ? '\0'
                                                 : kOthers[below(sizeof kOthers - 1)];
            }
            tails.push_back(tail);
        }
    }
    for (const std::string& tail : tails) {
        // In a block of its own size, so that a sanitizer sees any read
        // outside it.
        const auto block = std::make_unique<char[]>(tail.size());
        std::copy(tail.begin(), tail.end(), block.get());
        LinkDatabase db;
        db.groups.push_back(
            {"G", {Entry("a", "b", "c", 0, 0, std::string_view(block.get(), tail.size()))}});
        std::string doubled;
        for (const char c : tail) doubled += c == ',' ? std::string(",,") : std::string(1, c);
        ASSERT_EQ(Export(db),
                  "<START>\"G\",,\"a\",,\"b\",,\"c\",,\"12/30/1899\",,\"12/30/1899\",," + doubled +
                      "</START>\r\n")
            << '"' << tail << '"';
    }
}

// Values are copied as overlapping blocks chosen by their length, so every
// length up to past the longest copied that way (and the name's, which is
// copied the same way) must come out byte for byte.  Each value is a run
// of distinct bytes in a block of its own size, so that a byte copied to
// the wrong place, or a read outside the value, shows.
TEST(Export, CopiesValuesOfEveryLengthByteForByte) {
    for (std::size_t length = 0; length <= 140; ++length) {
        std::vector<std::unique_ptr<char[]>> blocks;
        std::vector<std::string> texts;
        auto value = [&](char first) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i)
                text += static_cast<char>(first + static_cast<int>(i % 90));
            blocks.push_back(std::make_unique<char[]>(length));
            std::copy(text.begin(), text.end(), blocks.back().get());
            texts.push_back(text);
            return std::string_view(blocks.back().get(), length);
        };
        const std::string_view name = value('!');
        const std::string_view a = value('#'), b = value('%'), c = value('\'');
        LinkDatabase db;
        db.groups.push_back({name, {Entry(a, b, c, 0, 0, "")}});
        ASSERT_EQ(Export(db), "<START>\"" + texts[0] + "\",,\"" + texts[1] + "\",,\"" + texts[2] +
                                  "\",,\"" + texts[3] +
                                  "\",,\"12/30/1899\",,\"12/30/1899\",,</START>\r\n")
            << "length " << length;
    }
}

// A line that fills the output buffer to its last byte, its tail all
// commas: the copy may write only into room the line reserved, and the
// next line must start where this one ends.
TEST(Export, ALineMayFillTheOutputBufferExactly) {
    const std::string fixed =
        "<START>\"G\",,\"\",,\"\",,\"\",,\"12/30/1899\",,\"12/30/1899\",,</START>\r\n";
    const std::string tail((TextWriter::kBufferSize - fixed.size()) / 2, ',');
    ASSERT_EQ(fixed.size() + 2 * tail.size(), TextWriter::kBufferSize);
    LinkDatabase db;
    db.groups.push_back({"G", {Entry("", "", "", 0, 0, tail), Entry("", "", "", 0, 0, ",")}});
    const std::string line = "<START>\"G\",,\"\",,\"\",,\"\",,\"12/30/1899\",,\"12/30/1899\",," +
                             std::string(2 * tail.size(), ',') + "</START>\r\n";
    EXPECT_EQ(
        Export(db),
        line + "<START>\"G\",,\"\",,\"\",,\"\",,\"12/30/1899\",,\"12/30/1899\",,,,</START>\r\n");
}

TEST(Export, LongValuesPassTheOutputBuffer) {
    const std::string big(TextWriter::kBufferSize * 2 + 3, 'v');
    // Built by appending: GCC 12 warns wrongly of an overlapping copy in
    // a literal + std::string of this size.
    std::string tail(1, '"');
    tail.append(TextWriter::kBufferSize, ',').append(1, '"');
    LinkDatabase db;
    db.groups.push_back({"G", {Entry(big, "", "", 0, 0, tail)}});
    const std::string text = Export(db);
    EXPECT_NE(text.find(big), std::string::npos);
    std::string doubled(1, '"');
    doubled.append(TextWriter::kBufferSize * 2, ',').append("\"</START>\r\n");
    EXPECT_NE(text.find(doubled), std::string::npos);
}

// Lines that fit the output buffer only when the tail counts once: three
// texts of 63,000 bytes and the longest tail, 65,535 commas, make a line
// of about 320,000 bytes once every comma is doubled, beyond the 256 KiB
// buffer.  A room check that counted the tail once would take the line
// for one that fits and copy it past the buffer's end.
TEST(Export, TheRoomForALineCountsEveryDoubledCommaOfTheTail) {
    const std::string text(63000, 't');
    const std::string tail(65535, ',');
    LinkDatabase db;
    db.groups.push_back({"G", std::vector<LinkEntry>(3, Entry(text, text, text, 0, 0, tail))});
    const std::string line = "<START>\"G\",,\"" + text + "\",,\"" + text + "\",,\"" + text +
                             "\",,\"12/30/1899\",,\"12/30/1899\",," +
                             std::string(2 * tail.size(), ',') + "</START>\r\n";
    ASSERT_GT(line.size(), TextWriter::kBufferSize);
    EXPECT_EQ(Export(db), line + line + line);
}

TEST(Export, FieldsThatNeverArrivedAreEmpty) {
    // A cut entry hands on views that were never set: no address at all.
    LinkDatabase db;
    db.groups.push_back({std::string_view(), {LinkEntry{}}});
    EXPECT_EQ(Export(db),
              "<START>\"\",,\"\",,\"\",,\"\",,\"12/30/1899\",,\"12/30/1899\",,</START>\r\n");
}

TEST(Export, AnEmptyDatabaseIsAnEmptyFile) { EXPECT_EQ(Export(LinkDatabase{}), ""); }

}  // namespace
}  // namespace linkdb2txt
