// Parsing and rendering of the short dates, one entry's work at a time:
// every entry of a link database has two date texts, read on loading and
// written on export, so this is most of a plain conversion's time besides
// copying bytes.  The texts have the shape the database's writer gives
// them, "M/D/YYYY H:MM:SS", with days, months and years of several years
// and times that never repeat, as in bench/make-data.sh's collections.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "converter/short_date_renderer.h"
#include "dates/date_time.h"

namespace {

using linkdb2txt::DateTime;
using linkdb2txt::ShortDateFormat;

constexpr std::size_t kTexts = 4096;  // distinct texts per round

std::vector<std::string> MakeTexts() {
    std::vector<std::string> texts;
    std::uint32_t x = 0x2468ACE1;
    auto below = [&x](std::uint32_t n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    for (std::size_t i = 0; i < kTexts; ++i) {
        texts.push_back(std::to_string(1 + below(12)) + "/" + std::to_string(1 + below(28)) + "/" +
                        std::to_string(1997 + below(12)) + " " + std::to_string(below(24)) + ":" +
                        std::to_string(10 + below(50)) + ":" + std::to_string(10 + below(50)));
    }
    return texts;
}

void BM_ParseDateTime(benchmark::State& state) {
    const std::vector<std::string> texts = MakeTexts();
    const ShortDateFormat format;  // the C locale's month/day/year
    for (auto _ : state) {
        for (const std::string& text : texts) {
            DateTime value = 0;
            benchmark::DoNotOptimize(linkdb2txt::TryParseDateTime(text, format, value));
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_ParseDateTime);

// The date alone, as the export needs it: the time is checked, not added up.
void BM_ParseDate(benchmark::State& state) {
    const std::vector<std::string> texts = MakeTexts();
    const ShortDateFormat format;
    for (auto _ : state) {
        for (const std::string& text : texts) {
            linkdb2txt::DayNumber days = 0;
            benchmark::DoNotOptimize(linkdb2txt::TryParseDate(text, format, days));
            benchmark::DoNotOptimize(days);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_ParseDate);

// The same through the reader a conversion uses, which keeps the day of each
// date it has read: after the first round every date is one met before, as
// nearly all of a database's are.
void BM_ReadDate(benchmark::State& state) {
    const std::vector<std::string> texts = MakeTexts();
    linkdb2txt::ShortDateReader reader{ShortDateFormat{}};
    for (auto _ : state) {
        for (const std::string& text : texts) {
            linkdb2txt::DayNumber days = 0;
            benchmark::DoNotOptimize(reader.Read(text, days));
            benchmark::DoNotOptimize(days);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_ReadDate);

void BM_RenderDate(benchmark::State& state) {
    std::vector<DateTime> values;
    const ShortDateFormat format;
    for (const std::string& text : MakeTexts()) {
        DateTime value = 0;
        linkdb2txt::TryParseDateTime(text, format, value);
        values.push_back(value);
    }
    linkdb2txt::ShortDateRenderer renderer(format);
    char out[linkdb2txt::ShortDateRenderer::kRoom];
    for (auto _ : state) {
        for (const DateTime value : values) {
            benchmark::DoNotOptimize(renderer.Render(value, out));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_RenderDate);

}  // namespace

BENCHMARK_MAIN();
