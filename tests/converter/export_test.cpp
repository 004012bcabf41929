#include "converter/export.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <algorithm>
#include <vector>

#include "testlib/string_writer.h"

namespace linkdb2txt {
namespace {

// Groups handed to the exporter as the reader would hand them on.
struct LinkDatabase {
    struct Group {
        std::string_view Name;
        std::vector<LinkEntry> Entries;
    };
    std::vector<Group> Groups;
};

std::string Export(const LinkDatabase& database, const ShortDateFormat& format = {}) {
    testlib::StringWriter out;
    LinkExporter exporter(format, out);
    for (const auto& group : database.Groups) {
        exporter.BeginGroup(group.Name);
        for (const LinkEntry& entry : group.Entries) exporter.AddEntry(entry);
        exporter.EndGroup();
    }
    return out.Text();
}

LinkEntry Entry(std::string_view a, std::string_view b, std::string_view c, double date_a,
                double date_b, std::string_view tail) {
    LinkEntry f;
    f.TextA = a;
    f.TextB = b;
    f.TextC = c;
    f.DateA = date_a;
    f.DateB = date_b;
    f.QuotedTail = tail;
    f.Status = 5;  // never written
    return f;
}

TEST(Export, WritesBothLineShapesByteForByte) {
    LinkDatabase db;
    db.Groups.push_back({"Search", {Entry("http://a.example/", "Title", "Notes", 46372.6, 0,
                                          "\"1\",\"2\",\"3\""),
                                    Entry("", "", "", 0, 0, "")}});
    db.Groups.push_back({"Empty", {}});
    const std::string expected =
        "<START>\"Search\",,\"http://a.example/\",,\"Title\",,\"Notes\",,\"12/16/2026\",,"
        "\"12/30/1899\",,\"1\",,\"2\",,\"3\"</START>\r\n"
        "<START>\"Search\",,\"\",,\"\",,\"\",,\"12/30/1899\",,\"12/30/1899\",,</START>\r\n"
        "<START>\"Empty\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\"</START>\r\n";
    EXPECT_EQ(Export(db), expected);
}

TEST(Export, GroupLineHasTheNineValuesOfAThreeValueEntryLine) {
    LinkDatabase db;
    db.Groups.push_back({"G", {}});
    const std::string line = Export(db);
    const std::string after_name = line.substr(std::string("<START>\"G").size());
    EXPECT_EQ(after_name.size(), 41u + 2u);  // the literal and CR LF
    EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 18);
}

TEST(Export, OnlyTheTailHasItsCommasDoubled) {
    LinkDatabase db;
    db.Groups.push_back({"Say \"hi\", all", {Entry("a,b", "\"q\"", "c", 0, 0, "\"x,y\",\"z\"")}});
    EXPECT_EQ(Export(db),
              "<START>\"Say \"hi\", all\",,\"a,b\",,\"\"q\"\",,\"c\",,\"12/30/1899\",,\"12/30/1899\",,"
              "\"x,,y\",,\"z\"</START>\r\n");
}

TEST(Export, WritesBytesUnchangedAndDatesInTheGivenPattern) {
    LinkDatabase db;
    const std::string latin1 = "Caf\xE9 \x80\x00\xFF";
    db.Groups.push_back({latin1, {Entry(latin1, "b", "c", 46372, -693593, "")}});
    const std::string text = Export(db, {DateOrder::DayMonthYear, '.'});
    EXPECT_EQ(text, "<START>\"" + latin1 + "\",,\"" + latin1 +
                        "\",,\"b\",,\"c\",,\"16.12.2026\",,\"01.01.0001\",,</START>\r\n");
}

TEST(Export, LongValuesPassTheOutputBuffer) {
    const std::string big(TextWriter::kBufferSize * 2 + 3, 'v');
    const std::string tail = "\"" + std::string(TextWriter::kBufferSize, ',') + "\"";
    LinkDatabase db;
    db.Groups.push_back({"G", {Entry(big, "", "", 0, 0, tail)}});
    const std::string text = Export(db);
    EXPECT_NE(text.find(big), std::string::npos);
    EXPECT_NE(text.find("\"" + std::string(TextWriter::kBufferSize * 2, ',') + "\"</START>\r\n"),
              std::string::npos);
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
    db.Groups.push_back({"G", std::vector<LinkEntry>(3, Entry(text, text, text, 0, 0, tail))});
    const std::string line = "<START>\"G\",,\"" + text + "\",,\"" + text + "\",,\"" + text +
                             "\",,\"12/30/1899\",,\"12/30/1899\",," + std::string(2 * tail.size(), ',') +
                             "</START>\r\n";
    ASSERT_GT(line.size(), TextWriter::kBufferSize);
    EXPECT_EQ(Export(db), line + line + line);
}

TEST(Export, FieldsThatNeverArrivedAreEmpty) {
    // A cut entry hands on views that were never set: no address at all.
    LinkDatabase db;
    db.Groups.push_back({std::string_view(), {LinkEntry{}}});
    EXPECT_EQ(Export(db),
              "<START>\"\",,\"\",,\"\",,\"\",,\"12/30/1899\",,\"12/30/1899\",,</START>\r\n");
}

TEST(Export, AnEmptyDatabaseIsAnEmptyFile) { EXPECT_EQ(Export(LinkDatabase{}), ""); }

}  // namespace
}  // namespace linkdb2txt
