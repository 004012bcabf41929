/*
 * Gathers a run's settings and turns whatever a conversion throws into a report line and an exit
 * status. The caller makes the settings first and passes them in; every handler ends in one
 * helper, whose result becomes the status.
 */
#include "converter/entry.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "support/exceptions.h"
#include "support/locale.h"

#ifndef LINKDB2TXT_DEFAULT_KEY
#error "LINKDB2TXT_DEFAULT_KEY must come from the build configuration"
#endif

namespace linkdb2txt {
namespace {

int Report(std::FILE* report, const char* class_name, const std::string& message) {
    std::fprintf(report, "%s: %s\r\n", class_name, message.c_str());
    std::fflush(report);
    return 1;
}

}  // namespace

ConversionSettings SettingsFromEnvironment() {
    ConversionSettings settings;
    const char* key = std::getenv(kKeyVariable);
    // A variable set to nothing counts as unset.
    settings.key = key != nullptr && *key != '\0' ? key : LINKDB2TXT_DEFAULT_KEY;
    // Depends on the process locale, so setlocale must have run before.
    settings.date_format = CurrentShortDateFormat();
    return settings;
}

int RunConverter(int argc, const char* const* argv, const ConversionSettings& settings,
                 std::FILE* report) {
    // argv[0] is the program's name, so two arguments make 3.
    if (argc != 3) return 0;
    try {
        ConvertFile(argv[1], argv[2], settings);
        return 0;
    } catch (const Exception& e) {
        return Report(report, e.ClassName(), e.Message());
    } catch (const std::bad_alloc&) {
        // This type and length_error derive from std::exception, so their handlers must precede
        // its own to keep this class name.
        return Report(report, "EOutOfMemory", kOutOfMemory);
    } catch (const std::length_error&) {
        return Report(report, "EOutOfMemory", kOutOfMemory);
    } catch (const std::exception& e) {
        return Report(report, "Exception", e.what());
    } catch (...) {
        return Report(report, "Exception", "Unexpected failure");
    }
}

}  // namespace linkdb2txt
