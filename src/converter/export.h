// The export file: one line per entry, and one per group without entries,
// in stored order, each ending in CR LF:
//   <START>"Name",,"text_a",,"text_b",,"text_c",,"date_a",,"date_b",,TAIL</START>
// where TAIL is the entry's quoted tail with every "," doubled, and a group
// without entries gives its name and eight empty values.  Values are written
// byte for byte, without escaping.
#pragma once

#include <string_view>

#include "converter/link_database.h"
#include "converter/short_date_renderer.h"
#include "dates/date_time.h"
#include "support/text_writer.h"

namespace linkdb2txt {

// Makes each line as soon as the reader hands over its entry (or, for a
// group without entries, its end), so the export holds nothing but the
// current group's name.  All of them have reached output's destination
// when Finish returns (output's FlushAndWait).
class LinkExporter final : public LinkDatabaseSink {
public:
    LinkExporter(const ShortDateFormat& date_format, TextWriter& output);

    // The name must stay valid until EndGroup: every entry line repeats it.
    void BeginGroup(std::string_view name) override;
    void AddEntry(const LinkEntry& entry) override;
    void EndGroup() override;
    // Hands the last lines to output; raises what writing them raised.
    void Finish() override;

private:
    ShortDateRenderer dates_;         // renders dates in the locale's pattern
    TextWriter& output_;              // where the lines go
    std::string_view group_name_;     // name of the group being written
    bool group_has_entries_ = false;  // an entry line was written for it
};

}  // namespace linkdb2txt
