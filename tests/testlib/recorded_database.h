// A link database kept whole as the reader handed it on, with its own copy
// of every text, so that a test can look at all of it after the walk.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "converter/link_database.h"

namespace linkdb2txt::testlib {

// One entry as received.
struct RecordedEntry {
    std::string TextA;        // first text
    std::string TextB;        // second text
    DateTime DateA = 0;       // first date
    DateTime DateB = 0;       // second date
    std::string TextC;        // third text
    std::uint8_t Status = 0;  // status code
    std::string QuotedTail;   // quoted tail
};

// One group as received.
struct RecordedGroup {
    std::string Name;                    // the group's name
    std::vector<RecordedEntry> Entries;  // its entries in order
};

// Records every group and entry; BeginGroup/EndGroup pairs must match.
class RecordedDatabase final : public LinkDatabaseSink {
public:
    std::vector<RecordedGroup> Groups;  // groups in the order received

    void BeginGroup(std::string_view name) override {
        Groups.push_back({std::string(name), {}});
        open_ = true;
    }
    void AddEntry(const LinkEntry& e) override {
        if (!open_) throw std::logic_error("entry outside a group");
        Groups.back().Entries.push_back({std::string(e.TextA), std::string(e.TextB), e.DateA,
                                         e.DateB, std::string(e.TextC), e.Status,
                                         std::string(e.QuotedTail)});
    }
    void EndGroup() override {
        if (!open_) throw std::logic_error("group ended twice");
        open_ = false;
    }

private:
    bool open_ = false;  // between BeginGroup and EndGroup
};

}  // namespace linkdb2txt::testlib
