#include "converter/cli.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "converter/user_date_format.h"
#include "platform/exit_cleanup.h"
#include "platform/process.h"
#include "support/exceptions.h"

#ifndef LINKDB2TXT_DEFAULT_KEY
#error "LINKDB2TXT_DEFAULT_KEY must come from the build configuration"
#endif

namespace linkdb2txt {
ConversionSettings SettingsFromEnvironment() {
    ConversionSettings settings;
    std::optional<std::string> key = EnvironmentBytes(kKeyVariable);
    settings.key = key && !key->empty() ? std::move(*key) : LINKDB2TXT_DEFAULT_KEY;
    settings.dates = CurrentShortDateFormat();
    return settings;
}

bool StartedByAPersonFromExplorer(const ConsoleStart& start) {
    return start.parent_is_explorer && start.console_processes == 1 && start.input_is_console;
}

namespace {

// What the command line asks for, read as GNU programs read theirs.
struct Call {
    bool help = false;               // -h or --help came first of the options that answer
    bool version = false;            // --version came first
    std::string unknown;             // the first option the program does not know, if any
    std::vector<std::string> names;  // the operands: INPUT and OUTPUT when there are two
};

// Options may stand anywhere; "--" ends them, so that a name starting with
// '-' can be given ("linkdb2txt -- -x.col out.txt").  A lone "-" is a name.
// The first of --help and --version answers, and any option the program
// does not know makes the call a wrong one, as it would stop getopt.
Call ReadCall(const std::vector<std::string>& args) {
    Call call;
    bool options_ended = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            call.names.push_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == kHelpOption || arg == kShortHelpOption) {
            if (!call.version) call.help = true;
        } else if (arg == kVersionOption) {
            if (!call.help) call.version = true;
        } else if (call.unknown.empty()) {
            call.unknown = arg;
        }
    }
    return call;
}

}  // namespace

int RunConverter(const std::vector<std::string>& args, const ConversionSettings& settings,
                 RunReport& report) {
    const Call call = ReadCall(args);
    if (!call.unknown.empty()) {
        report.usage = UnknownOptionText(call.unknown);
        return 0;
    }
    if (call.help) {
        report.answer = UsageText();
        return 0;
    }
    if (call.version) {
        report.answer = VersionText();
        return 0;
    }
    if (call.names.size() != 2) {
        report.usage = WrongCallText(call.names.size());
        return 0;
    }
    const std::string& input = call.names[0];
    const std::string& output = call.names[1];
    try {
        if (const std::optional<ReadSummary> summary = ConvertFile(input, output, settings)) {
            report.warnings = ConversionWarnings(*summary, settings.dates);
        } else {
            report.warnings.push_back(MissingInputWarning(input));
        }
        return 0;
    } catch (...) {
        report.failure = ReportLineOfCurrentException();
    }
    return 1;
}

std::string ReportLineOfCurrentException() {
    try {
        throw;
    } catch (const Exception& e) {
        return ReportLine(e.ClassName(), e.Message());
    } catch (const std::bad_alloc&) {
        // Memory that ran out is reported as every other failure, and so is
        // a size that no container can take.
        return ReportLine(EOutOfMemory::kClassName, kOutOfMemory);
    } catch (const std::length_error&) {
        return ReportLine(EOutOfMemory::kClassName, kOutOfMemory);
    } catch (const std::exception& e) {
        return ReportLine("Exception", e.what());
    } catch (...) {
        return ReportLine("Exception", "Unexpected failure");
    }
}

void WriteOutOfMemoryReport() noexcept {
    // Put together in a fixed buffer: a string could need the memory that
    // ran out.  Room for the class name, ": " and the message.
    constexpr std::string_view kParts[] = {EOutOfMemory::kClassName, ": ", kOutOfMemory};
    constexpr std::size_t kRoom = 64;
    std::array<char, kRoom> line{};
    std::size_t used = 0;
    for (const std::string_view part : kParts) {
        const std::size_t n = std::min(part.size(), kRoom - used);
        part.copy(line.data() + used, n);
        used += n;
    }
    WriteReportLineWithoutMemory(std::string_view(line.data(), used));
}

namespace {

// std::terminate's handler.  Every path out of the conversion catches
// whatever is thrown, so terminate comes only from a failure that could not
// even be raised: memory so short that the exception object does not fit,
// nor the emergency pool the C++ runtime keeps for that case (which itself
// may not have been had at start-up).  The run ends as any other whose
// memory ran out, and the temporary output file goes first.
[[noreturn]] void EndForLackOfMemory() noexcept {
    RemoveArmedFile();
    WriteOutOfMemoryReport();
    std::_Exit(1);
}

}  // namespace

void InstallLastResort() noexcept { std::set_terminate(EndForLackOfMemory); }

int ProgramMain(const std::vector<std::string>& args) noexcept {
    try {
        const ConversionSettings settings = SettingsFromEnvironment();
        RunReport report;
        const int status = RunConverter(args, settings, report);
        if (!report.answer.empty() && !WriteText(Channel::kOutput, report.answer)) {
            // An answer that did not arrive (standard output a full disk,
            // a closed pipe) is a failure, as for GNU programs: said where
            // it can still be read.
            WriteText(Channel::kError, kAnswerNotWrittenText);
            return 1;
        }
        if (!report.usage.empty()) WriteText(Channel::kError, report.usage);
        if (status != 0) WriteReportLine(report.failure);
        for (const std::string& warning : report.warnings) {
            WriteText(Channel::kError, WarningLine(warning));
        }
        return status;
    } catch (...) {
        // Only memory can fail here (the settings, the texts).
        WriteOutOfMemoryReport();
        return 1;
    }
}

}  // namespace linkdb2txt
