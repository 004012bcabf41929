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

bool ConsoleClosesWithTheProgram(unsigned long console_processes, bool input_is_console) {
    return console_processes == 1 && input_is_console;
}

int RunConverter(const std::vector<std::string>& args, const ConversionSettings& settings,
                 RunReport& report) {
    const std::size_t arguments = args.empty() ? 0 : args.size() - 1;
    if (arguments == 1 && args[1] == kHelpOption) {
        report.answer = UsageText();
        return 0;
    }
    if (arguments == 1 && args[1] == kVersionOption) {
        report.answer = VersionText();
        return 0;
    }
    if (arguments != 2) {
        report.usage = WrongCallText(arguments);
        return 0;
    }
    try {
        if (const std::optional<ReadSummary> summary = ConvertFile(args[1], args[2], settings)) {
            report.warnings = ConversionWarnings(*summary, settings);
        } else {
            report.warnings.push_back(MissingInputWarning(args[1]));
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
        if (!report.answer.empty()) WriteText(Channel::kOutput, report.answer);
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
