// The in-memory link database: named groups, each with its entries.
//
// Text fields are views: they point into the collection's stored streams
// (which must outlive the model and not be reloaded meanwhile) or into the
// model's own storage for values the reader had to build.  A 64 MiB
// database thus costs no second copy of its text.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "support/date_time.h"

namespace linkdb2txt {

// One entry of a group.
struct TFiles {
    std::string_view TextA;       // first text
    std::string_view TextB;       // second text
    TDateTime DateA = 0;          // first date; 0 when missing or unparsable
    TDateTime DateB = 0;          // second date
    std::string_view TextC;       // third text
    std::uint8_t Status = 0;      // status code 0-5 (+23 per flag in old files); not exported
    std::string_view QuotedTail;  // trailing values, each in double quotes, joined by ","
};

// One named group and its entries in stored order.
struct TMyDatabase {
    std::string_view Name;     // the group's name
    std::vector<TFiles> Files;  // entries in stored order
};

// The whole database as read.
struct LinkDatabase {
    std::vector<TMyDatabase> Groups;    // groups in stored order
    std::deque<std::string> OwnedText;  // texts the reader built (joined tails); stable addresses
};

}  // namespace linkdb2txt
