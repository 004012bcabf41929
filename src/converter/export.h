// The export file: one line per entry, and one per group without entries,
// in stored order, each ending in CR LF:
//   <START>"Name",,"TextA",,"TextB",,"TextC",,"DateA",,"DateB",,TAIL</START>
// where TAIL is the entry's quoted tail with every "," doubled, and a group
// without entries gives its name and eight empty values.  Values are written
// byte for byte, without escaping.
#pragma once

#include "converter/link_database.h"
#include "support/date_time.h"
#include "support/file_io.h"

namespace linkdb2txt {

void ExportLinkDatabase(const LinkDatabase& database, const ShortDateFormat& date_format,
                        TextWriter& output);

}  // namespace linkdb2txt
