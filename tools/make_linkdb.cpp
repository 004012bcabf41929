// Writes link databases as collection payloads or plain collection files,
// for the shipped example, the benchmarks, the fuzz seeds and the locale
// check.
//
//   make_linkdb example OUT [--collection]
//   make_linkdb bench MIB OUT [--collection]
//   make_linkdb lean ENTRIES OUT [--collection]
//   make_linkdb dates OUT DATE... [--collection]
//   make_linkdb empty-streams COUNT OUT [--collection]
//   make_linkdb named-streams COUNT OUT [--collection]
//
// dates writes one group "Dates" with an entry per DATE: URL
// http://example.com/N, title N (from 1), first date DATE as given, second
// date empty.
//
// lean is the smallest database per entry: one unnamed group of ENTRIES
// entries of 13 bytes each, every text and date empty; it shows what the
// converter spends per entry beyond the file's own bytes.
//
// empty-streams is a directory of COUNT streams with no name and no data,
// 6 zero bytes each, and nothing else: the most streams per byte.
// named-streams is COUNT empty streams with distinct names ("Stream
// 0000001", ...) and after them the example's Version and Data streams, so
// that finding those walks past every other one.  Both show what the
// collection spends per stream beyond the file's own bytes.
//
// A payload is the signature and directory with no layer applied; the
// scripts around this tool compress and encrypt it with independent tools.
// --collection writes a stored, plain collection (marks 0 0) instead.
// Output is deterministic: the same arguments give the same bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "writer/collection_writer.h"

namespace {

using linkdb2txt::testlib::Entry;
using linkdb2txt::testlib::Group;

// The example: a small collection as a user would keep it.
std::vector<Group> ExampleGroups() {
    auto entry = [](std::string url, std::string title, std::string added, std::string visited,
                    std::uint8_t status, std::string notes, std::string tail) {
        Entry e;
        e.text_a = std::move(url);
        e.text_b = std::move(title);
        e.date_a = std::move(added);
        e.date_b = std::move(visited);
        e.status = status;
        e.text_c = std::move(notes);
        e.tail = std::move(tail);
        return e;
    };
    return {
        {"Search engines",
         {entry("http://www.example.com/search", "Example Search", "3/14/2004 9:26:53",
                "12/1/2006 18:02:11", 1, "Default start page", "\"\",\"\",\"\""),
          entry("http://search.example.org/", "Org search, advanced", "7/4/2003 12:00", "", 0, "",
                "\"key words\",\"\",\"1\"")}},
        {"Caf\xE9s & restaurants",
         {entry("http://bistro.example.fr/menu.html",
                "Le Bistro \xAB"
                "Chez Ren\xE9\xBB",
                "11/23/2005 20:15:00", "11/24/2005 8:05:30 AM", 2,
                "Men\xFC du jour, \"sp\xE9"
                "cialit\xE9s\"",
                "\"Paris\",\"75011\",\"\""),
          entry("http://www.example.de/gaststaette", "Gastst\xE4tte zur M\xFChle", "1/2/1998",
                "2/29/2004", 3,
                "Gro\xDF"
                "e Portionen",
                "\"\",\"M\xFC"
                "nchen, Bayern\",\"\"")}},
        {"Empty folder", {}},
        {"Reference",
         {entry("ftp://ftp.example.net/pub/", "Mirror", "not recorded", "10/10/2010", 4,
                "old FTP mirror", "\"\",\"\",\"\""),
          entry("http://dict.example.com/?q=na%C3%AFve", "Dictionary", "6/30/1999 23:59:59",
                "1/1/2000 0:00:00", 5, "duplicate of the bookmark in \"Search engines\"",
                "\"a,b\",\"c\",\"\"")}},
    };
}

// A deterministic pseudo-random source (xorshift64*).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

private:
    std::uint64_t state_;  // never 0
};

// Groups of realistic entries until the Data stream reaches about mib MiB.
std::vector<Group> BenchGroups(std::size_t mib) {
    static const char* const kWords[] = {
        "news",    "linux",   "recipes", "travel",     "music",    "photo",        "forum", "wiki",
        "shop",    "review",  "guide",   "download",   "archive",  "weather",      "maps",  "sport",
        "science", "history", "caf\xE9", "m\xFCnchen", "na\xEFve", "r\xE9sum\xE9", "blog",  "docs"};
    static const char* const kHosts[] = {"www.example.com", "example.org",     "news.example.net",
                                         "shop.example.de", "wiki.example.fr", "ftp.example.edu"};
    constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];
    Random rng(0x6C696E6B64623274ULL);
    auto words = [&](std::size_t n, char sep) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            if (i) s += sep;
            s += kWords[rng.Below(kWordCount)];
        }
        return s;
    };
    auto date = [&]() {
        return std::to_string(1 + rng.Below(12)) + "/" + std::to_string(1 + rng.Below(28)) + "/" +
               std::to_string(1997 + rng.Below(12)) + " " + std::to_string(rng.Below(24)) + ":" +
               std::to_string(10 + rng.Below(50)) + ":" + std::to_string(10 + rng.Below(50));
    };
    std::vector<Group> groups;
    const std::size_t target = mib << 20;
    std::size_t size = 0;
    while (size < target) {
        Group g;
        g.name = words(1 + rng.Below(3), ' ');
        const std::size_t entries = rng.Below(8) == 0 ? 0 : 20 + rng.Below(400);
        for (std::size_t i = 0; i < entries && size < target; ++i) {
            Entry e;
            e.text_a = std::string(rng.Below(3) ? "http://" : "https://") + kHosts[rng.Below(6)] +
                       "/" + words(1 + rng.Below(4), '/') + "/" +
                       std::to_string(rng.Next() % 100000) + ".html";
            e.text_b = words(2 + rng.Below(6), ' ');
            e.date_a = date();
            e.date_b = rng.Below(4) ? date() : "";
            e.status = static_cast<std::uint8_t>(rng.Below(6));
            e.text_c = rng.Below(3) ? words(rng.Below(20), ' ') : "";
            // Appended piece by piece: GCC 12 misreads the one-expression form
            // as an overlapping copy (-Wrestrict).
            e.tail = "\"";
            e.tail += words(rng.Below(2), ' ');
            e.tail += "\",\"";
            e.tail += words(rng.Below(3), ',');
            e.tail += "\",\"";
            e.tail += std::to_string(rng.Below(10));
            e.tail += '"';
            size += 19 + e.text_a.size() + e.text_b.size() + e.date_a.size() + e.date_b.size() +
                    e.text_c.size() + e.tail.size();
            g.entries.push_back(std::move(e));
        }
        size += 6 + g.name.size();
        groups.push_back(std::move(g));
    }
    return groups;
}

// One group of count entries whose fields are all empty: five zero lengths
// and a zero status byte each.
std::string LeanData(std::size_t count) {
    constexpr std::size_t kEntrySize = 13;
    std::string data = linkdb2txt::testlib::Bytes()
                           .I32(1)
                           .Short("")  // one group, no header
                           .Short("")
                           .I32(static_cast<std::int32_t>(count))  // unnamed, count entries
                           .str();
    data.append(count * kEntrySize, '\0');
    return data;
}

// One entry per date text, stored as given, so that a script can check how
// the converter reads dates written in a locale's format.
std::vector<Group> DateGroups(const std::vector<std::string>& dates) {
    Group g{"Dates", {}};
    for (std::size_t i = 0; i < dates.size(); ++i) {
        Entry e;
        e.text_a = "http://example.com/" + std::to_string(i + 1);
        e.text_b = std::to_string(i + 1);
        e.date_a = dates[i];
        e.tail = "\"\",\"\",\"\"";
        g.entries.push_back(std::move(e));
    }
    return {g};
}

// The empty-streams directory.
std::string EmptyStreamsPayload(std::size_t count) {
    constexpr std::size_t kRecordSize = 6;  // name length 0, data length 0
    std::string payload = linkdb2txt::testlib::DirectoryStart(static_cast<std::int32_t>(count));
    payload.append(count * kRecordSize, '\0');
    return payload;
}

// The named-streams directory.
std::string NamedStreamsPayload(std::size_t count) {
    namespace t = linkdb2txt::testlib;
    std::string payload = t::DirectoryStart(static_cast<std::int32_t>(count + 2));
    char name[32];
    for (std::size_t i = 1; i <= count; ++i) {
        std::snprintf(name, sizeof name, "Stream %07zu", i);
        payload += t::DirectoryRecord(name, "");
    }
    payload += t::DirectoryRecord("Version", t::VersionStream(t::kCurrentFormat));
    payload += t::DirectoryRecord("Data", t::DataStream(ExampleGroups()));
    return payload;
}

int Usage() {
    std::fputs(
        "usage: make_linkdb example OUT [--collection]\n"
        "       make_linkdb bench MIB OUT [--collection]\n"
        "       make_linkdb lean ENTRIES OUT [--collection]\n"
        "       make_linkdb dates OUT DATE... [--collection]\n"
        "       make_linkdb empty-streams COUNT OUT [--collection]\n"
        "       make_linkdb named-streams COUNT OUT [--collection]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    namespace t = linkdb2txt::testlib;
    std::vector<std::string> args(argv + 1, argv + argc);
    bool collection = false;
    if (!args.empty() && args.back() == "--collection") {
        collection = true;
        args.pop_back();
    }
    std::string data;
    std::string out;
    std::string payload;
    if (args.size() == 3 && (args[0] == "empty-streams" || args[0] == "named-streams")) {
        const long count = std::strtol(args[1].c_str(), nullptr, 10);
        if (count < 0 || count > 100'000'000) return Usage();
        const auto streams = static_cast<std::size_t>(count);
        payload = args[0] == "empty-streams" ? EmptyStreamsPayload(streams)
                                             : NamedStreamsPayload(streams);
        out = args[2];
    } else if (args.size() == 2 && args[0] == "example") {
        data = t::DataStream(ExampleGroups());
        out = args[1];
    } else if (args.size() == 3 && args[0] == "bench") {
        const long mib = std::strtol(args[1].c_str(), nullptr, 10);
        if (mib <= 0 || mib > 1024) return Usage();
        data = t::DataStream(BenchGroups(static_cast<std::size_t>(mib)));
        out = args[2];
    } else if (args.size() == 3 && args[0] == "lean") {
        const long count = std::strtol(args[1].c_str(), nullptr, 10);
        if (count <= 0 || count > 100'000'000) return Usage();
        data = LeanData(static_cast<std::size_t>(count));
        out = args[2];
    } else if (args.size() >= 3 && args[0] == "dates") {
        data = t::DataStream(DateGroups({args.begin() + 2, args.end()}));
        out = args[1];
    } else {
        return Usage();
    }
    if (payload.empty()) {
        payload = t::Directory({{"Version", t::VersionStream(t::kCurrentFormat)}, {"Data", data}});
    }
    if (!t::WriteFile(out, collection ? t::Collection(payload) : payload)) {
        std::perror(out.c_str());
        return 1;
    }
    return 0;
}
