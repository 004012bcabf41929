#include "converter/cli.h"

#include <exception>
#include <optional>
#include <utility>
#include <new>
#include <stdexcept>

#include "support/exceptions.h"
#include "support/locale.h"
#include "support/process.h"

#ifndef LINKDB2TXT_DEFAULT_KEY
#error "LINKDB2TXT_DEFAULT_KEY must come from the build configuration"
#endif

namespace linkdb2txt {
namespace {

int Report(std::string& report, std::string_view class_name, std::string_view message) {
    report.assign(class_name);
    report += ": ";
    report += message;
    return 1;
}

}  // namespace

ConversionSettings SettingsFromEnvironment() {
    ConversionSettings settings;
    std::optional<std::string> key = EnvironmentBytes(kKeyVariable);
    settings.key = key && !key->empty() ? std::move(*key) : LINKDB2TXT_DEFAULT_KEY;
    settings.date_format = CurrentShortDateFormat();
    return settings;
}

int RunConverter(const std::vector<std::string>& args, const ConversionSettings& settings,
                 std::string& report) {
    if (args.size() != 3) return 0;
    try {
        ConvertFile(args[1], args[2], settings);
        return 0;
    } catch (const Exception& e) {
        return Report(report, e.ClassName(), e.Message());
    } catch (const std::bad_alloc&) {
        return Report(report, "EOutOfMemory", kOutOfMemory);
    } catch (const std::length_error&) {
        return Report(report, "EOutOfMemory", kOutOfMemory);
    } catch (const std::exception& e) {
        return Report(report, "Exception", e.what());
    } catch (...) {
        return Report(report, "Exception", "Unexpected failure");
    }
}

int ProgramMain(const std::vector<std::string>& args) noexcept {
    try {
        const ConversionSettings settings = SettingsFromEnvironment();
        std::string report;
        const int status = RunConverter(args, settings, report);
        if (status != 0) WriteReportLine(report);
        return status;
    } catch (...) {
        // Only memory can fail here (the settings, the report's text).
        WriteReportLine(kOutOfMemoryReport);
        return 1;
    }
}

}  // namespace linkdb2txt
