// The link database as the reader hands it on: named groups, each with its
// entries, in stored order.
//
// Nothing keeps the whole database.  The reader walks the Data stream once
// and passes each group and entry to a sink as it reads them, and the
// export writes each line at once; the only memory the walk needs is one
// entry.  Text fields are views into the collection's stored streams, or
// into the reader's scratch space for a value it had to build (an older
// file's joined tail), valid only during the call that receives them.
#pragma once

#include <cstdint>
#include <string_view>

#include "dates/date_time.h"

namespace linkdb2txt {

// One entry of a group.
struct LinkEntry {
    std::string_view text_a;       // first text
    std::string_view text_b;       // second text
    DayNumber date_a = 0;          // first date's day (the export shows no time); 0 when
                                   // missing or unreadable
    DayNumber date_b = 0;          // second date's day
    std::string_view text_c;       // third text
    std::uint8_t status = 0;       // status code 0-5 (+23 per flag in old files); not exported
    std::string_view quoted_tail;  // trailing values, each in double quotes, joined by ","
};

// Receives the database in stored order: BeginGroup, the group's entries,
// EndGroup, then the next group.  The views passed in are valid only for
// the call.
class LinkDatabaseSink {
public:
    virtual ~LinkDatabaseSink() = default;

    // A group starts.
    virtual void BeginGroup(std::string_view name) = 0;
    // One entry of the current group.
    virtual void AddEntry(const LinkEntry& entry) = 0;
    // The current group ends.
    virtual void EndGroup() = 0;
    // The walk has handed on its last group: whatever the sink still holds
    // goes on, and a failure to pass it on is raised here, as AddEntry
    // would.  Not called when the walk itself ended in an exception.
    virtual void Finish() {}
};

}  // namespace linkdb2txt
