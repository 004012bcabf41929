#include "converter/conversion.h"

#include "collection/stream_collection.h"
#include "converter/database_reader.h"
#include "converter/export.h"
#include "support/file_io.h"

namespace linkdb2txt {

void ConvertFile(const std::string& input_name, const std::string& output_name,
                 const ConversionSettings& settings) {
    StreamCollection streams;
    streams.SetKey(settings.key);
    if (!FileExists(input_name)) return;
    streams.LoadFromFile(input_name);

    // Writing the output replaces it: if it is the input under another
    // name, that would destroy the only copy of the database.
    if (SameFile(input_name, output_name)) {
        throw EInOutError("Input and output are the same file");
    }
    OutputFile output(output_name);
    ExportCollection(streams, settings.date_format, output);
    output.Finish();
}

void ExportCollection(const StreamCollection& streams, const ShortDateFormat& date_format,
                      TextWriter& output) {
    LinkExporter exporter(date_format, output);
    ReadLinkDatabase(streams, date_format, exporter);
}

}  // namespace linkdb2txt
