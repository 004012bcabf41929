// One conversion: collection file in, export file out.
#pragma once

#include <optional>
#include <string>

#include "converter/database_reader.h"
#include "converter/user_date_format.h"
#include "dates/date_time.h"
#include "support/byte_source.h"
#include "support/text_writer.h"

namespace linkdb2txt {

// What a conversion takes from its environment.
struct ConversionSettings {
    std::string key;       // collection key for encrypted files
    UserDateFormat dates;  // how dates are read and written, and where from
    bool threads = true;   // the stages may run on threads of their own (the page has none)
};

// The part of a conversion after the input is open: reads the link
// database out of the collection in input and writes each line to output
// as it is read.  The stages and their threads are put together here and
// nowhere else: with threads, the payload's layers are decoded ahead on
// one (the collection's read-ahead) and the lines written to output on
// another (BackgroundWriter); without, the same stages run on the
// caller's thread and give the same bytes.  Raises the collection's
// failure, if any, after output may have been handed lines: output becomes
// the export only on success.
// An onlooker, if given, sees every group and entry too, after the line
// is made (the page counts the groups and shows the first lines).
ReadSummary ExportCollection(InputSource& input, const ConversionSettings& settings,
                             TextWriter& output, LinkDatabaseSink* onlooker = nullptr);

// Converts input_name to output_name and returns what the reading found.  A
// missing input (or a directory) is not an error: nothing happens, and the
// result is empty.  Failures raise the program's exceptions, the first of:
// the input's (CollectionReader::Finish), the input and output being the same file,
// OUTPUT being a collection itself (never replaced), then the output's.
// OUTPUT is replaced only after the whole input has passed its checks, and
// is left as it was on any failure.  A device, FIFO or pipe as OUTPUT, with
// a regular file as input, is opened only after a first pass has checked
// the whole input, and then gets the lines of a second pass as they come;
// only an input changed between the passes can fail after it was opened.
std::optional<ReadSummary> ConvertFile(const std::string& input_name,
                                       const std::string& output_name,
                                       const ConversionSettings& settings);

}  // namespace linkdb2txt
