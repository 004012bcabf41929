#include "converter/database_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <span>

#include "support/byte_cursor.h"
#include "support/little_endian.h"
#include "support/source_window.h"
#include "support/text.h"

namespace linkdb2txt {
namespace {

// Smallest group in the stream: an empty name (2) and an entry count (4),
// plus a reserved int32 in older files.  A group count is never taken for
// more groups than the remaining bytes could back.
constexpr std::size_t kMinGroupSize = 6;
constexpr std::size_t kMinOldGroupSize = 10;

// Each status flag of an older file adds this to the status text's code.
constexpr unsigned kStatusPerFlag = 23;

// The longest entry: nine short texts at their longest (the older layout:
// four texts and the dates, text_c, the status text, three tail values) and
// the status byte.  A group's head is shorter.
constexpr std::size_t kLongestEntry = 9 * kLongestShortText + 1;  // 589,834 bytes
// The longest entry of the current layout: six short texts and the
// status byte.  Where the window holds this much after the cursor, any
// entry there is whole, whatever its lengths say.
constexpr std::size_t kLongestCurrentEntry = 6 * kLongestShortText + 1;  // 393,223 bytes
// The Data stream is read a window at a time.  The window holds the
// longest entry, so that a field the window's end splits is read again
// whole after a refill, and one the data ends in is truncated.
constexpr std::size_t kWindowSize = 1024 * 1024;
static_assert(kWindowSize >= kLongestEntry);

// The fields of one entry, read through a ByteCursor: each read reports
// whether it got all its bytes, and the first one that did not ends the
// entry, so nothing is read after a failed read.
class EntryReader {
public:
    EntryReader(const ShortDateFormat& format, ReadSummary& summary)
        : dates_(format), summary_(summary) {}

    bool Current(ByteCursor& in, LinkEntry& entry) {
        ByteCursor whole = in;
        if (CurrentWhole(whole, entry)) {
            in = whole;
            return true;
        }
        return Leading(in, entry, entry.status) && in.ReadShortText(entry.quoted_tail);
    }

    // The current layout's entry, when the bytes hold it whole; the dates
    // are read once every field is known to be there, so nothing is
    // counted twice.  Far from the window's end, where even the longest
    // entry would fit, no length needs a check; nearer, CheckedWhole
    // checks each.  False when the bytes end inside it, with nothing
    // counted: the field-by-field read then keeps what arrived.  Inlined
    // into the entry loop, whose hot path it is.
    [[gnu::always_inline]] bool CurrentWhole(ByteCursor& in, LinkEntry& entry) {
        std::string_view date_a, date_b;
        if (in.Remaining() >= kLongestCurrentEntry) {
            entry.text_a = in.TakeShortText();
            entry.text_b = in.TakeShortText();
            date_a = in.TakeShortText();
            date_b = in.TakeShortText();
            entry.status = in.TakeU8();
            entry.text_c = in.TakeShortText();
            entry.quoted_tail = in.TakeShortText();
        } else if (!CheckedWhole(in, entry, date_a, date_b)) {
            return false;
        }
        entry.date_a = DateOf(date_a);
        entry.date_b = DateOf(date_b);
        return true;
    }

    // The joined tail lives in this reader's scratch space until the next
    // entry is read.
    bool Older(ByteCursor& in, LinkEntry& entry) {
        std::uint8_t flag = 0;
        std::string_view status_text;
        if (!(Leading(in, entry, flag) && in.ReadShortText(status_text))) return false;
        // The sum wraps in its byte.
        entry.status =
            static_cast<std::uint8_t>(StatusFromText(status_text) + kStatusPerFlag * flag);
        std::string_view v1, v2, v3;
        if (!(in.ReadShortText(v1) && in.ReadShortText(v2) && in.ReadShortText(v3))) return false;
        tail_.clear();
        AppendJoinedTail(v1, v2, v3, tail_);
        entry.quoted_tail = tail_;
        return true;
    }

private:
    // CurrentWhole's fields near the window's end: each length is checked
    // once, together with the room the fields after it take at least
    // (kAfter).  The dates' texts are left to the caller.
    bool CheckedWhole(ByteCursor& in, LinkEntry& entry, std::string_view& date_a,
                      std::string_view& date_b) {
        // Six empty short texts and the status byte; the least that may
        // follow each field, in order.
        constexpr std::size_t kSmallest = 6 * 2 + 1;
        constexpr std::size_t kAfter[] = {11, 9, 7, 5, 2, 0};
        if (in.Remaining() < kSmallest) return false;
        if (!(in.ReadShortTextBefore(kAfter[0], entry.text_a) &&
              in.ReadShortTextBefore(kAfter[1], entry.text_b) &&
              in.ReadShortTextBefore(kAfter[2], date_a) &&
              in.ReadShortTextBefore(kAfter[3], date_b))) {
            return false;
        }
        entry.status = in.TakeU8();  // kAfter[3] left room for it
        return in.ReadShortTextBefore(kAfter[4], entry.text_c) &&
               in.ReadShortTextBefore(kAfter[5], entry.quoted_tail);
    }

    // The fields both layouts start with; the byte after the dates is the
    // status in the current layout and the flag in the older one.
    bool Leading(ByteCursor& in, LinkEntry& entry, std::uint8_t& byte) {
        return in.ReadShortText(entry.text_a) && in.ReadShortText(entry.text_b) &&
               Date(in, entry.date_a) && Date(in, entry.date_b) && in.ReadU8(byte) &&
               in.ReadShortText(entry.text_c);
    }

    // A date string that is truncated stays 0: a truncated date could read
    // as another.  It is no unreadable date either: the truncation is what
    // the run reports.
    // A date text of nothing but blanks is an entry without that date.
    // Every date is set, so that a whole entry sets every field.
    bool Date(ByteCursor& in, DayNumber& value) {
        std::string_view text;
        if (!in.ReadShortText(text)) return false;
        value = DateOf(text);
        return true;
    }
    // A whole date text's value (0 when missing or unreadable), counted.
    DayNumber DateOf(std::string_view text) {
        DayNumber value = 0;
        if (text.empty()) return value;  // the usual missing date: nothing to parse
        if (dates_.Read(text, value)) {
            ++summary_.date_texts;
        } else if (const std::string_view trimmed = TrimBlanks(text); !trimmed.empty()) {
            ++summary_.date_texts;
            if (summary_.bad_dates++ == 0) {
                summary_.first_bad_date = trimmed.substr(0, kBadDateKept);
                summary_.first_bad_date_size = trimmed.size();
            }
        }
        return value;
    }

    ShortDateReader dates_;  // reads dates in the pattern, keeping the days it read
    ReadSummary& summary_;   // counts the dates read
    std::string tail_;       // the last older entry's joined tail
};

// Walks the groups and entries of one Data stream.
class DataReader {
public:
    DataReader(SourceWindow& window, bool older, const ShortDateFormat& format,
               LinkDatabaseSink& sink)
        : window_(window),
          older_(older),
          entries_(format, summary_),
          sink_(sink),
          cursor_(window.Bytes()) {}

    ReadSummary Run();

private:
    // Reads one item (the stream's head, a group's head, an entry) with
    // read, which takes the cursor and tells whether the item was whole.
    // An item that the window's end split is read again from its start
    // after a refill; the counts it made are taken back first.  False when
    // the item is truncated by the end of the stream; read's fields then
    // hold what arrived.
    // A read that sets every field when it succeeds needs no reset before
    // it; reset clears what a failed one set, before it is read again.
    template <class Read, class Reset>
    bool ReadItem(Read read, Reset reset) {
        for (;;) {
            const std::size_t start = cursor_.Remaining();
            const DateCounts before = Counts();
            // Read through a local copy, which stays in registers while the
            // fields are stored.
            ByteCursor in = cursor_;
            if (read(in)) {
                cursor_ = in;
                return true;
            }
            window_.Consume(window_.Size() - start);
            Restore(before);
            reset();
            if (!window_.Refill()) {
                // The end of the stream: read once more from the same
                // start, so that the fields hold the bytes that arrived.
                cursor_ = ByteCursor(window_.Bytes());
                return read(cursor_);
            }
            cursor_ = ByteCursor(window_.Bytes());
        }
    }
    template <class Read>
    bool ReadItem(Read read) {
        return ReadItem(read, [] {});
    }
    // The date counts an item may add to, taken back when a refill reads
    // it again (the first unreadable date's text is kept only when the
    // count goes from 0 to 1, so taking the count back takes it back too).
    struct DateCounts {
        std::size_t date_texts;  // ReadSummary::date_texts
        std::size_t bad_dates;   // ReadSummary::bad_dates
    };
    DateCounts Counts() const { return {summary_.date_texts, summary_.bad_dates}; }
    void Restore(const DateCounts& counts) {
        summary_.date_texts = counts.date_texts;
        summary_.bad_dates = counts.bad_dates;
    }
    // Bytes of the stream after the cursor, as the stream's length says.
    std::uint64_t LeftAfterCursor() const {
        return *window_.Left() - (window_.Size() - cursor_.Remaining());
    }
    bool ReadGroup();
    bool ReadCurrentEntries(std::int32_t count, LinkEntry& entry);

    SourceWindow& window_;    // the stream's bytes
    bool older_;              // the layout before format 122
    ReadSummary summary_;     // what was handed on
    EntryReader entries_;     // reads the entries' fields
    LinkDatabaseSink& sink_;  // gets the groups and entries
    ByteCursor cursor_;       // the next field in the window
    std::string group_name_;  // the current group's name, kept across refills
};

// One group: its name, (older files) the reserved value, the entry count
// and the entries.  Returns false when the data ran out in it; the group
// is still passed on whole as far as it arrived.
bool DataReader::ReadGroup() {
    std::string_view name;
    std::int32_t reserved = 0, entry_count = 0;
    bool named = false;
    bool whole = ReadItem([&](ByteCursor& in) {
        named = in.ReadShortText(name);  // a truncated name keeps what arrived
        return named && (!older_ || in.ReadI32(reserved)) && in.ReadI32(entry_count);
    });
    // Every entry line repeats the name: it must outlive the window.
    group_name_.assign(name);
    sink_.BeginGroup(group_name_);
    // A whole entry sets every field, so one entry serves them all.
    LinkEntry entry;
    if (whole && !older_) whole = ReadCurrentEntries(entry_count, entry);
    for (std::int32_t i = 0; whole && older_ && i < entry_count; ++i) {
        // An entry that is truncated is still an entry, with the fields that
        // arrived.
        whole = ReadItem([&](ByteCursor& in) { return entries_.Older(in, entry); },
                         [&] { entry = LinkEntry(); });
        sink_.AddEntry(entry);
        ++summary_.entries;
    }
    sink_.EndGroup();
    return whole;
}

// The entries of a group in the current layout.  An entry the window
// holds whole is read in one go, which counts its dates only once it has
// them all, so it needs no counts saved to take back; only an entry the
// window's end splits goes through ReadItem.  The cursor is a local here,
// out of the sink's reach, so it stays in registers across the sink's
// call.  Returns false when the data ran out in an entry, after handing it
// on with the fields that arrived.
bool DataReader::ReadCurrentEntries(std::int32_t count, LinkEntry& entry) {
    // The loop's usual path is the entry read whole and handed on; the one
    // the window's end splits, and the last one the data truncates, leave
    // it (kept apart, the usual path measured 3 instructions an entry less).
    ByteCursor in = cursor_;
    for (std::int32_t i = 0; i < count; ++i) {
        ByteCursor next = in;
        if (entries_.CurrentWhole(next, entry)) {
            in = next;
        } else {
            cursor_ = in;
            const bool whole = ReadItem([&](ByteCursor& c) { return entries_.Current(c, entry); },
                                        [&] { entry = LinkEntry(); });
            in = cursor_;
            if (!whole) {
                // An entry that is truncated is still an entry, with the
                // fields that arrived.
                sink_.AddEntry(entry);
                ++summary_.entries;
                return false;
            }
        }
        sink_.AddEntry(entry);
        ++summary_.entries;
    }
    cursor_ = in;
    return true;
}

ReadSummary DataReader::Run() {
    if (window_.Left() == 0) return summary_;  // an empty stream is an empty database
    window_.Refill();
    cursor_ = ByteCursor(window_.Bytes());

    std::int32_t group_count = 0;
    std::string_view header;
    if (!ReadItem(
            [&](ByteCursor& in) { return in.ReadI32(group_count) && in.ReadShortText(header); })) {
        summary_.cut = true;
        return summary_;
    }
    if (group_count <= 0) return summary_;  // a negative count stands for no groups

    // The count is believed only as far as the bytes after the header could
    // back it, so a crafted count cannot make billions of empty lines.
    const std::size_t min_group = older_ ? kMinOldGroupSize : kMinGroupSize;
    const auto groups = static_cast<std::size_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(group_count), LeftAfterCursor() / min_group));
    if (groups < static_cast<std::size_t>(group_count)) summary_.cut = true;

    std::size_t done = 0;
    while (done < groups) {
        const bool whole = ReadGroup();
        ++done;
        if (!whole) {
            summary_.cut = true;
            break;
        }
    }
    // The groups the data ended before still exist, without name or
    // entries; but a stream that broke off before its length is no
    // database at all, and the run fails without them.
    if (window_.CutShort()) return summary_;
    for (; done < groups; ++done) {
        sink_.BeginGroup({});
        sink_.EndGroup();
    }
    return summary_;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

}  // namespace

std::int32_t ReadFormatNumber(ByteSource& version) {
    std::array<std::uint8_t, 4> bytes = {0, 0, 0, 0};
    version.Read(bytes.data(), bytes.size());
    return ReadLE32Signed(bytes.data());
}

ReadSummary ReadDataStream(ByteSource& data, std::uint64_t length, std::int32_t format,
                           const ShortDateFormat& date_format, LinkDatabaseSink& sink) {
    SourceWindow window(data, kWindowSize, length);
    const ReadSummary summary =
        DataReader(window, format < kCurrentLayoutFormat, date_format, sink).Run();
    sink.Finish();
    return summary;
}

ReadSummary ReadLinkDatabase(InputSource& input, const CollectionOptions& options,
                             const ShortDateFormat& date_format, LinkDatabaseSink& sink) {
    CollectionReader collection(input, options);
    std::int32_t format = 0;  // a missing Version is format 0
    bool version_seen = false;
    bool data_seen = false;
    std::uint64_t data_length = 0;
    bool data_later = false;
    ReadSummary summary;
    // What the sink raised (the export could not be written) stops the
    // lines, not the reading: the file's own verdict comes first.
    std::exception_ptr own_failure;
    const auto read_data = [&](ByteSource& data) {
        try {
            summary = ReadDataStream(data, data_length, format, date_format, sink);
        } catch (...) {
            own_failure = std::current_exception();
        }
    };

    // The first record of each name counts; later ones are passed over.
    while (const auto record = collection.NextRecord()) {
        if (!version_seen && SameName(record->name, "Version")) {
            version_seen = true;
            format = ReadFormatNumber(collection.RecordBytes());
        } else if (!data_seen && SameName(record->name, "Data")) {
            data_seen = true;
            data_length = record->place.length;
            if (version_seen) {
                read_data(collection.RecordBytes());
            } else {
                // Without the format number the layout is unknown: Data
                // waits for the end of the directory.
                collection.ComeBackToCurrent();
                data_later = true;
            }
        }
    }
    if (data_later) read_data(collection.GoBack());
    collection.Finish(own_failure);
    return summary;
}

std::uint8_t StatusFromText(std::string_view text) {
    std::string folded(TrimBlanks(text));
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    static constexpr std::array<std::string_view, 6> kStatusTexts = {
        "< unchecked >",   "< online >",      "< deleted >",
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

}  // namespace linkdb2txt
