// The conversion engine beside the standard library's own conversions on the same values, so
// that the ratio can be read from one run: formatting into a caller's buffer against
// std::to_chars (fixed, same precision) and against to_chars followed by making a wstring,
// reading against std::from_chars of the plain number.
#include "ratio_report.h"

#include <morvane/conversions.h>
#include <win32/text.h>

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <string>
#include <vector>

namespace {

// Times the morvane and win32 number conversions against std::to_chars and std::from_chars, then
// states how the times must compare. Each benchmark walks fixed values or reads a fixed text, and
// its peer does the plain conversion of the same quantity. The goals at the end tie the two
// together by benchmark name, and they are handed to the ratio report while the program's statics
// are initialised. A renamed benchmark, argument or range therefore has to be changed in the goals
// too.
constexpr double kPi = 3.141592653589793;
// Shared by the formatters and their to_chars peers, so that both produce the same number of
// decimals; the p4 in the goal labels repeats it.
constexpr int kPrecision = 4;

// Lengths of everyday size, with and without fractions.
const std::array<double, 16> kLengths = {15.5,    2.00390625, 0.0,      123.456, 11.99,  -27.3046875,
                                         9.99995, 1000.125,   0.015625, 7.0,     -0.333, 48.75,
                                         3.14159, 250.5,      66.6667,  19.0625};

// Radians, spread over one turn: the first is 0.5 degrees and the last 15 * 23.456789 + 0.5 =
// 352.35 degrees, so none reaches 360.
const std::array<double, 16> kAngles = [] {
    std::array<double, 16> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = (static_cast<double>(i) * 23.456789 + 0.5) * kPi / 180.0;
    }
    return out;
}();

// The caller's buffer, as a command gives it to mvdbRToS.
constexpr std::size_t kCallerBuffer = 64;

// The peer for lengths. The index wraps over the 16 values, so a run averages short and long
// numbers, and the formatter's loop pays for the same wrapping.
void BM_ToCharsFixed(benchmark::State& state) {
    char buf[64];
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = std::to_chars(buf, buf + sizeof buf, kLengths[i++ % kLengths.size()],
                               std::chars_format::fixed, kPrecision);
        // The pointer leads into buf, and the clobber makes the compiler assume that memory is
        // read; without them the conversion could be dropped as unused.
        benchmark::DoNotOptimize(r.ptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ToCharsFixed);

void BM_ToCharsFixedThenWstring(benchmark::State& state) {
    char buf[64];
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = std::to_chars(buf, buf + sizeof buf, kLengths[i++ % kLengths.size()],
                               std::chars_format::fixed, kPrecision);
        // Widens the characters one by one into a new string in each pass: the cost of returning a
        // wstring instead of filling a buffer.
        std::wstring text(buf, r.ptr);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ToCharsFixedThenWstring);

void BM_FormatLength(benchmark::State& state) {
    const auto units = static_cast<LinearUnitsType>(state.range(0));
    std::array<wchar_t, kCallerBuffer> buf{};
    std::size_t i = 0;
    for (auto _ : state) {
        auto n = morvane::formatLengthInto(buf, kLengths[i++ % kLengths.size()], units, kPrecision, 0);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
// The argument name and range make the names the goals look up, from BM_FormatLength/units:1 to
// units:5.
BENCHMARK(BM_FormatLength)->ArgName("units")->DenseRange(1, 5);

void BM_ToCharsFixedDegrees(benchmark::State& state) {
    char buf[64];
    std::size_t i = 0;
    for (auto _ : state) {
        // The values are in radians, as the angle formatter gets them, so the peer converts to
        // degrees inside the timed loop and bears that cost as well.
        auto r = std::to_chars(buf, buf + sizeof buf, kAngles[i++ % kAngles.size()] * (180.0 / kPi),
                               std::chars_format::fixed, kPrecision);
        benchmark::DoNotOptimize(r.ptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ToCharsFixedDegrees);

void BM_ToCharsFixedDegreesThenWstring(benchmark::State& state) {
    char buf[64];
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = std::to_chars(buf, buf + sizeof buf, kAngles[i++ % kAngles.size()] * (180.0 / kPi),
                               std::chars_format::fixed, kPrecision);
        std::wstring text(buf, r.ptr);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ToCharsFixedDegreesThenWstring);

void BM_FormatAngle(benchmark::State& state) {
    const auto units = static_cast<AngularUnitsType>(state.range(0));
    std::array<wchar_t, kCallerBuffer> buf{};
    std::size_t i = 0;
    for (auto _ : state) {
        auto n = morvane::formatAngleInto(buf, kAngles[i++ % kAngles.size()], units, kPrecision, 0, 0.0);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatAngle)->ArgName("units")->DenseRange(0, 4);

// The texts read: as the formatter writes them, in each angular units type, and the plain
// numbers in them.
const std::array<const wchar_t*, 5> kAngleTexts = {L"45.5042", L"45d30'15\"", L"50.5602g", L"0.7942r",
                                                   L"N 44d29'45\" E"};
// The same quantity as the text at the same index above: 45d30'15" is 45 + 30/60 + 15/3600 =
// 45.50416667, and N 44d29'45" E holds 44 + 29/60 + 45/3600 = 44.49583333.
const std::array<const char*, 5> kNumberTexts = {"45.5042", "45.50416667", "50.5602", "0.7942",
                                                 "44.49583333"};

void BM_FromChars(benchmark::State& state) {
    const std::string_view text = kNumberTexts[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        double v = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        benchmark::DoNotOptimize(r.ptr);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_FromChars)->ArgName("form")->DenseRange(0, 4);

void BM_ParseAngle(benchmark::State& state) {
    const auto form = static_cast<std::size_t>(state.range(0));
    const std::wstring_view text = kAngleTexts[form];
    // One number picks both the text and the units type, so kAngleTexts must stay in the order of
    // the enumeration's values.
    const auto units = static_cast<AngularUnitsType>(form);
    for (auto _ : state) {
        auto v = morvane::parseAngle(text, units, 0.0);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ParseAngle)->ArgName("form")->DenseRange(0, 4);

// A length as typed in the architectural form, beside the plain number of inches in it.
void BM_ParseLength(benchmark::State& state) {
    // 4 feet are 48 inches and 3 1/2 more make 51.5, the number its peer BM_FromCharsInches reads.
    const std::wstring_view text = L"4'-3 1/2\"";
    for (auto _ : state) {
        auto v = morvane::parseLength(text);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ParseLength);

void BM_FromCharsInches(benchmark::State& state) {
    const std::string_view text = "51.5";
    for (auto _ : state) {
        double v = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        benchmark::DoNotOptimize(r.ptr);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_FromCharsInches);

// A number as the host reads one typed at a prompt.
void BM_ReadDecimalReal(benchmark::State& state) {
    // The same digits as kNumberTexts[0], which is why its goal is set against
    // BM_FromChars/form:0.
    const std::wstring_view text = L"45.5042";
    for (auto _ : state) {
        auto v = win32::readDecimalReal(text);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ReadDecimalReal);

// Ten times faster than another CAD program's conversions, as a ratio to to_chars in one run.
struct Goal {
    const char* label;
    // The full registered name, arguments included, as in BM_ParseAngle/form:1; the same holds for
    // peer.
    const char* benchmark;
    const char* peer;
    // The largest allowed time of benchmark divided by that of peer: 0.25 asks for a quarter of
    // the peer's time, while 2.1 lets it take a little over twice as long.
    double bound;
};
constexpr Goal kGoals[] = {
    {"scientific p4", "BM_FormatLength/units:1", "BM_ToCharsFixed", 1.46},
    {"decimal p4", "BM_FormatLength/units:2", "BM_ToCharsFixed", 0.25},
    {"engineering p4", "BM_FormatLength/units:3", "BM_ToCharsFixed", 0.70},
    {"architectural p4", "BM_FormatLength/units:4", "BM_ToCharsFixed", 1.43},
    {"fractional p4", "BM_FormatLength/units:5", "BM_ToCharsFixed", 0.87},
    {"decimal degrees p4", "BM_FormatAngle/units:0", "BM_ToCharsFixedDegrees", 0.33},
    {"deg/min/sec p4", "BM_FormatAngle/units:1", "BM_ToCharsFixedDegrees", 1.34},
    {"grads p4", "BM_FormatAngle/units:2", "BM_ToCharsFixedDegrees", 0.39},
    {"radians p4", "BM_FormatAngle/units:3", "BM_ToCharsFixedDegrees", 0.38},
    {"surveyor p4", "BM_FormatAngle/units:4", "BM_ToCharsFixedDegrees", 2.1},
    {"reading decimal degrees", "BM_ParseAngle/form:0", "BM_FromChars/form:0", 1.5},
    {"reading deg/min/sec", "BM_ParseAngle/form:1", "BM_FromChars/form:1", 1.5},
    {"reading grads", "BM_ParseAngle/form:2", "BM_FromChars/form:2", 1.5},
    {"reading radians", "BM_ParseAngle/form:3", "BM_FromChars/form:3", 1.5},
    {"reading surveyor", "BM_ParseAngle/form:4", "BM_FromChars/form:4", 1.5},
    {"reading a number", "BM_ReadDecimalReal", "BM_FromChars/form:0", 1.5},
    {"reading an architectural length", "BM_ParseLength", "BM_FromCharsInches", 1.5},
};

// The constant exists for its initialiser, which registers the goals before main runs. kGoals is
// constexpr, so it is ready by then. The table gives 17 goals and the two loops add 5 each, 27 in
// all.
const bool kGoalsAdded = [] {
    for (const Goal& g : kGoals) {
        bench::addRatioGoal({g.label, g.benchmark, g.peer, g.bound});
    }
    // No form slower than the standard conversion that also makes a string.
    for (int units = 1; units <= 5; ++units) {
        // Built to match the registered name, so the loop bounds must follow the DenseRange of the
        // benchmark: 1 to 5 here, 0 to 4 for angles.
        const std::string name = "BM_FormatLength/units:" + std::to_string(units);
        bench::addRatioGoal({"length " + std::to_string(units) + " / to_chars+wstring", name,
                             "BM_ToCharsFixedThenWstring", 1.0});
    }
    for (int units = 0; units <= 4; ++units) {
        const std::string name = "BM_FormatAngle/units:" + std::to_string(units);
        bench::addRatioGoal({"angle " + std::to_string(units) + " / to_chars+wstring", name,
                             "BM_ToCharsFixedDegreesThenWstring", 1.0});
    }
    return true;
}();

}  // namespace
