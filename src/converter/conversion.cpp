#include "converter/conversion.h"

#include <exception>
#include <optional>

#include "collection/collection_reader.h"
#include "converter/background_writer.h"
#include "converter/database_reader.h"
#include "converter/export.h"
#include "converter/messages.h"
#include "platform/file_io.h"

namespace linkdb2txt {

namespace {

// Takes the database of a run whose OUTPUT will not be written (it could
// not be created, or it is the input), so that the input still gets its
// verdict, which comes first; and that of the pass that checks a file
// before a device or FIFO gets the lines of a second one.  No line is made:
// the verdict and the summary are the reader's.
class IgnoringSink final : public LinkDatabaseSink {
public:
    void BeginGroup(std::string_view) override {}
    void AddEntry(const LinkEntry&) override {}
    void EndGroup() override {}
};

// How the collection is to be read with settings.
CollectionOptions CollectionOptionsOf(const ConversionSettings& settings) {
    CollectionOptions options;
    options.key = settings.key;
    options.read_ahead = settings.threads;
    return options;
}

// Reads the whole database for its verdict and summary only.
ReadSummary CheckCollection(InputSource& input, const ConversionSettings& settings) {
    const CollectionOptions options = CollectionOptionsOf(settings);
    IgnoringSink ignore;
    return ReadLinkDatabase(input, options, settings.dates.format, ignore);
}

// Hands the database to the exporter and then to an onlooker.
class BothSinks final : public LinkDatabaseSink {
public:
    BothSinks(LinkDatabaseSink& first, LinkDatabaseSink& second) : first_(first), second_(second) {}

    void BeginGroup(std::string_view name) override {
        first_.BeginGroup(name);
        second_.BeginGroup(name);
    }
    void AddEntry(const LinkEntry& entry) override {
        first_.AddEntry(entry);
        second_.AddEntry(entry);
    }
    void EndGroup() override {
        first_.EndGroup();
        second_.EndGroup();
    }
    void Finish() override {
        first_.Finish();
        second_.Finish();
    }

private:
    LinkDatabaseSink& first_;   // the exporter
    LinkDatabaseSink& second_;  // the onlooker
};

}  // namespace

std::optional<ReadSummary> ConvertFile(const std::string& input_name,
                                       const std::string& output_name,
                                       const ConversionSettings& settings) {
    if (!FileExists(input_name)) return std::nullopt;
    InputFile input(input_name);

    // Writing the output replaces it: if it is the input under another
    // name, that would destroy the only copy of the database.  The refusal
    // waits for the input's verdict.
    const bool same_file = SameFile(input_name, output_name);
    // Nor is another collection replaced: two databases dropped on the
    // program, or a slip of the shell's completion, name a second
    // database as OUTPUT.  An export never looks like one.
    const bool output_is_collection =
        !same_file && LooksLikeCollection(FileStart(output_name, kCollectionStartSize));
    std::optional<OutputFile> output;
    std::exception_ptr output_failure;
    // A device, FIFO or pipe as OUTPUT gets the lines straight when the
    // input can be read twice (see below); a pipe's input is read once,
    // so its lines wait in a spool.
    const StreamOutput stream = input.Size() ? StreamOutput::kStraight : StreamOutput::kSpool;
    if (!same_file && !output_is_collection) {
        try {
            output.emplace(output_name, stream);
        } catch (const Exception&) {
            output_failure = std::current_exception();
        }
    }
    const bool straight = output && output->Straight();
    ReadSummary summary = output && !straight ? ExportCollection(input, settings, *output)
                                              : CheckCollection(input, settings);
    if (same_file) throw EInOutError(kSameFileMessage);
    if (output_is_collection) throw EInOutError(kOutputIsACollectionMessage);
    if (output_failure) std::rethrow_exception(output_failure);
    if (straight) {
        // The pass above checked the whole input and wrote nothing: a
        // device or FIFO cannot take back lines of a run that fails.  Now
        // the same file is read again, this time into OUTPUT.  A file that
        // changed since reads as ended at once (SeekTo), so the second pass
        // fails as a truncated file does rather than writing another version.
        output->OpenStraight();
        input.SeekTo(0);
        summary = ExportCollection(input, settings, *output);
    }
    output->Finish();
    return summary;
}

ReadSummary ExportCollection(InputSource& input, const ConversionSettings& settings,
                             TextWriter& output, LinkDatabaseSink* onlooker) {
    const CollectionOptions options = CollectionOptionsOf(settings);
    // The lines reach output on a thread of their own, once there are more
    // than a buffer's worth.
    std::optional<BackgroundWriter> background;
    TextWriter& lines = settings.threads ? background.emplace(output) : output;
    LinkExporter exporter(settings.dates.format, lines);
    if (onlooker == nullptr) {
        return ReadLinkDatabase(input, options, settings.dates.format, exporter);
    }
    BothSinks both(exporter, *onlooker);
    return ReadLinkDatabase(input, options, settings.dates.format, both);
}

}  // namespace linkdb2txt
