// One conversion: collection file in, export file out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "converter/database_reader.h"
#include "support/date_time.h"
#include "support/locale.h"
#include "support/text_writer.h"

namespace linkdb2txt {

// What a conversion takes from its environment.
struct ConversionSettings {
    std::string key;                  // collection key for encrypted files
    UserDateFormat dates;             // how dates are read and written, and where from
};

class StreamCollection;

// The part of a conversion after the load: walks the link database in the
// loaded collection once and writes each line to output as it is read.
ReadSummary ExportCollection(const StreamCollection& streams, const ShortDateFormat& date_format,
                             TextWriter& output);

// Converts input_name to output_name and returns what the reading found.  A
// missing input (or a directory) is not an error: nothing happens, and the
// result is empty.  Failures raise the program's exceptions; the output
// file is created only once the collection has loaded.
std::optional<ReadSummary> ConvertFile(const std::string& input_name,
                                       const std::string& output_name,
                                       const ConversionSettings& settings);

// The warnings a finished conversion owes its user, each one line without
// the program's prefix, at most one per kind, in this order: the user's
// date format could not be used; dates that did not read; a database that
// ends before its counts.
std::vector<std::string> ConversionWarnings(const ReadSummary& summary,
                                            const ConversionSettings& settings);

}  // namespace linkdb2txt
