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
    std::string text_a;       // first text
    std::string text_b;       // second text
    DayNumber date_a = 0;     // first date's day
    DayNumber date_b = 0;     // second date's day
    std::string text_c;       // third text
    std::uint8_t status = 0;  // status code
    std::string quoted_tail;  // quoted tail
};

// One group as received.
struct RecordedGroup {
    std::string name;                    // the group's name
    std::vector<RecordedEntry> entries;  // its entries in order
};

// Records every group and entry; BeginGroup/EndGroup pairs must match.
class RecordedDatabase final : public LinkDatabaseSink {
public:
    std::vector<RecordedGroup> groups;  // groups in the order received

    void BeginGroup(std::string_view name) override {
        groups.push_back({std::string(name), {}});
        open_ = true;
    }
    void AddEntry(const LinkEntry& e) override {
        if (!open_) throw std::logic_error("entry outside a group");
        groups.back().entries.push_back({std::string(e.text_a), std::string(e.text_b), e.date_a,
                                         e.date_b, std::string(e.text_c), e.status,
                                         std::string(e.quoted_tail)});
    }
    void EndGroup() override {
        if (!open_) throw std::logic_error("group ended twice");
        open_ = false;
    }

private:
    bool open_ = false;  // between BeginGroup and EndGroup
};

}  // namespace linkdb2txt::testlib
