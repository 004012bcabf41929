#include "converter/database_reader.h"

#include <algorithm>
#include <array>
#include <span>

#include "support/byte_cursor.h"
#include "support/little_endian.h"
#include "support/text.h"

namespace linkdb2txt {
namespace {

// Smallest group in the stream: an empty name (2) and an entry count (4),
// plus a reserved int32 in older files.  A group count is never taken for
// more groups than the remaining bytes could back.
constexpr std::size_t kMinGroupSize = 6;
constexpr std::size_t kMinOldGroupSize = 10;

// The Data stream is read through a ByteCursor: each read reports whether
// it got all its bytes, and the first one that did not ends the reading,
// so nothing is read after a failed read.

// Reads the fields of one entry.  Returns false when the data ran out; the
// fields read so far stay.
class EntryReader {
public:
    EntryReader(ByteCursor& reader, const ShortDateFormat& format, ReadSummary& summary)
        : reader_(reader), format_(format), summary_(summary) {}

    bool Current(LinkEntry& entry) {
        return Leading(entry, entry.Status) && reader_.ReadShortText(entry.QuotedTail);
    }

    // The joined tail lives in this reader's scratch space until the next
    // entry is read.
    bool Older(LinkEntry& entry) {
        std::uint8_t flag = 0;
        std::string_view status_text;
        if (!(Leading(entry, flag) && reader_.ReadShortText(status_text))) return false;
        // Each flag adds 23 to the code; the sum wraps in its byte.
        entry.Status = static_cast<std::uint8_t>(StatusFromText(status_text) + 23 * flag);
        std::string_view v1, v2, v3;
        if (!(reader_.ReadShortText(v1) && reader_.ReadShortText(v2) &&
              reader_.ReadShortText(v3))) {
            return false;
        }
        tail_.clear();
        AppendJoinedTail(v1, v2, v3, tail_);
        entry.QuotedTail = tail_;
        return true;
    }

private:
    // The fields both layouts start with; the byte after the dates is the
    // status in the current layout and the flag in the older one.
    bool Leading(LinkEntry& entry, std::uint8_t& byte) {
        return reader_.ReadShortText(entry.TextA) && reader_.ReadShortText(entry.TextB) &&
               Date(entry.DateA) && Date(entry.DateB) && reader_.ReadU8(byte) &&
               reader_.ReadShortText(entry.TextC);
    }

    // A date string that is cut stays 0: a cut date could read as another.
    // It is no unreadable date either: the cut is what the run reports.
    // A date text of nothing but blanks is an entry without that date.
    bool Date(DateTime& value) {
        std::string_view text;
        if (!reader_.ReadShortText(text)) return false;
        if (TryParseDateTime(text, format_, value)) {
            ++summary_.date_texts;
        } else if (!TrimBlanks(text).empty()) {
            ++summary_.date_texts;
            ++summary_.bad_dates;
        }
        return true;
    }

    ByteCursor& reader_;             // the Data stream
    const ShortDateFormat& format_;  // the pattern dates are read in
    ReadSummary& summary_;           // counts the dates read
    std::string tail_;               // the last older entry's joined tail
};

// One group: its name, (older files) the reserved value, the entry count
// and the entries.  Returns false when the data ran out in it; the group
// is still passed on whole as far as it arrived.
bool ReadGroup(ByteCursor& reader, bool older, EntryReader& entries, LinkDatabaseSink& sink,
               ReadSummary& summary) {
    std::string_view name;
    const bool named = reader.ReadShortText(name);  // a cut name keeps what arrived
    sink.BeginGroup(name);
    std::int32_t reserved = 0, entry_count = 0;
    bool whole = named && (!older || reader.ReadI32(reserved)) && reader.ReadI32(entry_count);
    for (std::int32_t i = 0; whole && i < entry_count; ++i) {
        // An entry that is cut is still an entry, with the fields that arrived.
        LinkEntry entry;
        whole = older ? entries.Older(entry) : entries.Current(entry);
        sink.AddEntry(entry);
        ++summary.entries;
    }
    sink.EndGroup();
    return whole;
}

void ReadGroups(ByteCursor& reader, bool older, const ShortDateFormat& format,
                LinkDatabaseSink& sink, ReadSummary& summary) {
    std::int32_t group_count = 0;
    std::string_view header;
    if (!reader.ReadI32(group_count) || !reader.ReadShortText(header)) {
        summary.cut = true;  // the caller hands over only non-empty streams
        return;
    }
    if (group_count <= 0) return;  // a negative count stands for no groups

    // The count is believed only as far as the bytes after the header could
    // back it, so a crafted count cannot make billions of empty lines.
    const std::size_t min_group = older ? kMinOldGroupSize : kMinGroupSize;
    const std::size_t groups =
        std::min(static_cast<std::size_t>(group_count), reader.Remaining() / min_group);

    if (groups < static_cast<std::size_t>(group_count)) summary.cut = true;

    EntryReader entries(reader, format, summary);
    std::size_t done = 0;
    while (done < groups) {
        const bool whole = ReadGroup(reader, older, entries, sink, summary);
        ++done;
        if (!whole) {
            summary.cut = true;
            break;
        }
    }
    // The groups the data ended before still exist, without name or entries.
    for (; done < groups; ++done) {
        sink.BeginGroup({});
        sink.EndGroup();
    }
}

}  // namespace

ReadSummary ReadLinkDatabase(const StreamCollection& streams, const ShortDateFormat& date_format,
                             LinkDatabaseSink& sink) {
    // A Version stream shorter than 4 bytes gives the bytes it has, the
    // missing high bytes being 0; no Version stream at all means 0.
    std::array<std::uint8_t, 4> version = {0, 0, 0, 0};
    if (const auto stream = streams.FindStream("Version")) {
        std::copy_n(stream->begin(), std::min<std::size_t>(stream->size(), 4), version.begin());
    }
    const bool older = ReadLE32Signed(version.data()) < kCurrentLayoutFormat;

    ReadSummary summary;
    if (const auto data = streams.FindStream("Data"); data && !data->empty()) {
        ByteCursor reader(*data);
        ReadGroups(reader, older, date_format, sink, summary);
    }
    return summary;
}

std::uint8_t StatusFromText(std::string_view text) {
    std::string folded(TrimBlanks(text));
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    static constexpr std::array<std::string_view, 6> kStatusTexts = {
        "< unchecked >", "< online >", "< deleted >",
        "< unavailable >", "< invalid url >", "< duplicate >"};
    for (std::size_t code = 0; code < kStatusTexts.size(); ++code) {
        if (folded == kStatusTexts[code]) return static_cast<std::uint8_t>(code);
    }
    return 0;
}

void AppendJoinedTail(std::string_view v1, std::string_view v2, std::string_view v3,
                      std::string& tail) {
    v3 = TrimBlanks(v3);
    tail.reserve(tail.size() + v1.size() + v2.size() + v3.size() + 8);
    tail += '"';
    tail += v1;
    tail += "\",\"";
    tail += v2;
    tail += "\",\"";
    tail += v3;
    tail += '"';
}

std::string JoinTail(std::string_view v1, std::string_view v2, std::string_view v3) {
    std::string tail;
    AppendJoinedTail(v1, v2, v3, tail);
    return tail;
}

}  // namespace linkdb2txt
