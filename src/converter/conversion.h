// One conversion: collection file in, export file out.
#pragma once

#include <string>

#include "support/date_time.h"
#include "support/text_writer.h"

namespace linkdb2txt {

// What a conversion takes from its environment.
struct ConversionSettings {
    std::string key;                  // collection key for encrypted files
    ShortDateFormat date_format;      // how dates are read and written
    std::string date_source;          // the locale date_format came from, for messages
};

class StreamCollection;

// The part of a conversion after the load: walks the link database in the
// loaded collection once and writes each line to output as it is read.
void ExportCollection(const StreamCollection& streams, const ShortDateFormat& date_format,
                      TextWriter& output);

// Converts input_name to output_name.  A missing input (or a directory) is
// not an error: nothing happens.  Failures raise the program's exceptions;
// the output file is created only once the collection has loaded.
void ConvertFile(const std::string& input_name, const std::string& output_name,
                 const ConversionSettings& settings);

}  // namespace linkdb2txt
