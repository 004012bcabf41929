// The page's entry: the functions its Web Worker calls (web/worker.js).
// The worker mounts the user's File read-only and calls linkdb2txt_convert
// with its path; the export, the progress, the first lines and the verdict
// come back through the worker's hooks (Module.onPart and the others),
// made by the same conversion, texts and report line as the program's.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "converter/cli.h"
#include "converter/conversion.h"
#include "converter/messages.h"
#include "converter/short_date_renderer.h"
#include "converter/user_date_format.h"
#include "platform/file_io.h"

#ifndef LINKDB2TXT_DEFAULT_KEY
#error "LINKDB2TXT_DEFAULT_KEY must come from the build configuration"
#endif

// clang-format off
// A piece of the export: copied out of WebAssembly memory at once (the
// worker copies it into its part), so that the export never grows there.
EM_JS(void, PageTakePart, (const char* data, std::size_t n), {
    Module["onPart"](HEAPU8, data, n);
});
// How much of the input has been read or passed over, of its size.
EM_JS(void, PageTakeProgress, (double done, double size), {
    Module["onProgress"](done, size);
});
// One line of the preview: seven (address, length) pairs of bytes, in the
// order group, three texts, two dates, tail.
EM_JS(void, PageTakeRow, (const std::uint32_t* fields), {
    const row = [];
    for (let i = 0; i < 7; ++i) {
        const start = HEAPU32[(fields >> 2) + 2 * i];
        const length = HEAPU32[(fields >> 2) + 2 * i + 1];
        row.push(HEAPU8.slice(start, start + length));
    }
    Module["onRow"](row);
});
// clang-format on

namespace linkdb2txt {
namespace {

// Lines the page shows before the Save button.
constexpr std::size_t kPreviewLines = 100;
// The page's progress bar moves in steps of this many input bytes: often
// enough to look smooth, seldom enough to cost nothing.
constexpr std::uint64_t kProgressStep = 1 << 20;

// The export, handed to the page a buffer at a time.
class PageWriter final : public TextWriter {
protected:
    void Drain(const char* data, std::size_t n) override { PageTakePart(data, n); }
};

// The input as the conversion reads it, telling the page how far it got.
class ProgressInput final : public InputSource {
public:
    explicit ProgressInput(InputSource& inner) : inner_(inner) {}

    std::size_t Read(std::uint8_t* destination, std::size_t n) override {
        const std::size_t got = inner_.Read(destination, n);
        Tell();
        return got;
    }
    std::uint64_t Skip(std::uint64_t n) override {
        const std::uint64_t passed = inner_.Skip(n);
        Tell();
        return passed;
    }
    std::optional<std::uint64_t> Size() const override { return inner_.Size(); }
    std::uint64_t Position() const override { return inner_.Position(); }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* destination, std::size_t n) override {
        return inner_.ReadAt(offset, destination, n);
    }
    void SeekTo(std::uint64_t offset) override {
        inner_.SeekTo(offset);
        told_ = 0;
        Tell();
    }
    bool Unchanged() const override { return inner_.Unchanged(); }

    // The whole input has been read: the bar is full.
    void Done() {
        const double size = static_cast<double>(inner_.Size().value_or(inner_.Position()));
        PageTakeProgress(size, size);
    }

private:
    // Says where the reading is, once per step.
    void Tell() {
        const std::uint64_t at = inner_.Position();
        if (at < told_ + kProgressStep) return;
        told_ = at;
        PageTakeProgress(static_cast<double>(at), static_cast<double>(inner_.Size().value_or(at)));
    }

    InputSource& inner_;      // the file
    std::uint64_t told_ = 0;  // the position the page last heard of
};

// Counts the groups and entries and hands the page its first lines, each
// as the export's values: the group's name, the three texts, the two dates
// rendered as in the export, and the quoted tail.
class PreviewSink final : public LinkDatabaseSink {
public:
    explicit PreviewSink(const ShortDateFormat& format) : dates_(format) {}

    void BeginGroup(std::string_view name) override {
        ++groups_;
        group_ = name;
        group_has_entries_ = false;
    }
    void AddEntry(const LinkEntry& entry) override {
        ++entries_;
        group_has_entries_ = true;
        if (lines_ >= kPreviewLines) return;
        std::array<char, ShortDateRenderer::kRoom> date_a{};
        std::array<char, ShortDateRenderer::kRoom> date_b{};
        const std::size_t a = dates_.Render(entry.date_a, date_a.data());
        const std::size_t b = dates_.Render(entry.date_b, date_b.data());
        Row({group_, entry.text_a, entry.text_b, entry.text_c, std::string_view(date_a.data(), a),
             std::string_view(date_b.data(), b), entry.quoted_tail});
    }
    void EndGroup() override {
        if (group_has_entries_ || lines_ >= kPreviewLines) return;
        Row({group_, {}, {}, {}, {}, {}, {}});
    }

    std::size_t groups() const { return groups_; }
    std::size_t entries() const { return entries_; }

private:
    void Row(const std::array<std::string_view, 7>& values) {
        std::array<std::uint32_t, 14> fields{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            fields[2 * i] =
                static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(values[i].data()));
            fields[2 * i + 1] = static_cast<std::uint32_t>(values[i].size());
        }
        PageTakeRow(fields.data());
        ++lines_;
    }

    ShortDateRenderer dates_;         // the export's rendering of dates
    std::string_view group_;          // the current group's name
    bool group_has_entries_ = false;  // the current group has had an entry line
    std::size_t groups_ = 0;          // groups seen
    std::size_t entries_ = 0;         // entries seen
    std::size_t lines_ = 0;           // lines handed to the page
};

// The date format the page asked for: the browser's when picture is empty,
// else the chosen one (a Windows short date picture, "dd.MM.yyyy").
UserDateFormat PageDateFormat(const char* picture) {
    if (picture == nullptr || *picture == '\0') return CurrentShortDateFormat();
    UserLocaleDates chosen;
    chosen.setting = DateSetting::kPageChoice;
    chosen.syntax = DatePatternSyntax::kWindowsPicture;
    chosen.date_pattern = picture;
    chosen.time_pattern = ":";
    return UserDateFormatFrom(chosen);
}

// The text of a call's answer, in memory the page frees (Module._free).
char* Answer(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace
}  // namespace linkdb2txt

using namespace linkdb2txt;

// The format a picture gives, as the page shows it: "DD.MM.YYYY\n31.12.2004"
// (the format's description, then the last day of 2004 in it).
extern "C" EMSCRIPTEN_KEEPALIVE char* linkdb2txt_describe(const char* picture) {
    try {
        const UserDateFormat user = PageDateFormat(picture);
        DateTime example = 0;
        TryEncodeDate(2004, 12, 31, example);
        char text[kShortDateLength];
        const std::size_t n = FormatShortDate(example, user.format, text);
        return Answer(DescribeShortDateFormat(user.format) + "\n" + std::string(text, n));
    } catch (...) {
        return nullptr;
    }
}

// Converts the file at path with the key (empty: the build's) and the
// date format picture (empty: the browser's).  The export goes to
// Module.onPart as it is made; the answer, which the page frees, is
// "<status>\n<groups>\n<entries>\n<report line>\n<warning>\n...": status 0
// with the counts and warnings, or 1 with the report line, which the page
// shows as it is.
extern "C" EMSCRIPTEN_KEEPALIVE char* linkdb2txt_convert(const char* path, const char* key,
                                                         const char* picture) {
    try {
        ConversionSettings settings;
        settings.key = key != nullptr && *key != '\0' ? key : LINKDB2TXT_DEFAULT_KEY;
        settings.dates = PageDateFormat(picture);
        // A page has no threads (they need cross-origin isolation, which a
        // file:// page cannot have): every stage runs on the worker's one.
        settings.threads = false;
        std::string answer;
        try {
            InputFile file(path);
            ProgressInput input(file);
            PageWriter output;
            PreviewSink preview(settings.dates.format);
            const ReadSummary summary = ExportCollection(input, settings, output, &preview);
            output.Flush();
            input.Done();
            answer = "0\n" + std::to_string(preview.groups()) + "\n" +
                     std::to_string(preview.entries()) + "\n\n";
            for (const std::string& warning : ConversionWarnings(summary, settings.dates)) {
                answer += warning + "\n";
            }
        } catch (...) {
            answer = "1\n0\n0\n" + ReportLineOfCurrentException() + "\n";
        }
        return Answer(answer);
    } catch (...) {
        return Answer("1\n0\n0\n" + ReportLine(EOutOfMemory::kClassName, kOutOfMemory) + "\n");
    }
}
