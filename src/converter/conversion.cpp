#include "converter/conversion.h"

#include "collection/stream_collection.h"
#include "converter/database_reader.h"
#include "converter/export.h"
#include "support/file_io.h"

namespace linkdb2txt {

std::optional<ReadSummary> ConvertFile(const std::string& input_name,
                                       const std::string& output_name,
                                       const ConversionSettings& settings) {
    StreamCollection streams;
    streams.SetKey(settings.key);
    if (!FileExists(input_name)) return std::nullopt;
    streams.LoadFromFile(input_name);

    // Writing the output replaces it: if it is the input under another
    // name, that would destroy the only copy of the database.
    if (SameFile(input_name, output_name)) {
        throw EInOutError("Input and output are the same file");
    }
    OutputFile output(output_name);
    const ReadSummary summary = ExportCollection(streams, settings.dates.format, output);
    output.Finish();
    return summary;
}

ReadSummary ExportCollection(const StreamCollection& streams, const ShortDateFormat& date_format,
                             TextWriter& output) {
    LinkExporter exporter(date_format, output);
    return ReadLinkDatabase(streams, date_format, exporter);
}

std::vector<std::string> ConversionWarnings(const ReadSummary& summary,
                                            const ConversionSettings& settings) {
    std::vector<std::string> warnings;
    if (!settings.dates.warning.empty()) warnings.push_back(settings.dates.warning);
    if (summary.bad_dates > 0) {
        // The zero date as this run wrote it, so that the user can find the
        // lines in the export.
        char zero[kShortDateLength];
        const std::string zero_text(zero, FormatShortDate(0, settings.dates.format, zero));
        warnings.push_back(std::to_string(summary.bad_dates) + " of " +
                           std::to_string(summary.date_texts) + " dates did not read as " +
                           DescribeShortDateFormat(settings.dates.format) +
                           ", the short date format of " + settings.dates.source +
                           ", and were written as the zero date " + zero_text + "; " +
                           settings.dates.remedy);
    }
    if (summary.cut) {
        warnings.push_back("the database ends before the groups and entries it announces; " +
                           std::to_string(summary.entries) +
                           (summary.entries == 1 ? " entry was" : " entries were") + " exported");
    }
    return warnings;
}

}  // namespace linkdb2txt
