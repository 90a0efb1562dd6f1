// The conversion engine beside the standard library's own conversions on the same values, so
// that the ratio can be read from one run: formatting against std::to_chars (fixed, same
// precision), reading against std::from_chars.
#include <morvane/conversions.h>

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kPrecision = 4;

// Lengths of everyday size, with and without fractions.
const std::array<double, 16> kLengths = {15.5,    2.00390625, 0.0,      123.456, 11.99,  -27.3046875,
                                         9.99995, 1000.125,   0.015625, 7.0,     -0.333, 48.75,
                                         3.14159, 250.5,      66.6667,  19.0625};

std::vector<double> anglesInRadians() {
    std::vector<double> out;
    for (int i = 0; i < 16; ++i) {
        out.push_back((i * 23.456789 + 0.5) * kPi / 180.0);
    }
    return out;
}

void BM_ToCharsFixed(benchmark::State& state) {
    char buf[64];
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = std::to_chars(buf, buf + sizeof buf, kLengths[i++ % kLengths.size()],
                               std::chars_format::fixed, kPrecision);
        benchmark::DoNotOptimize(r.ptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ToCharsFixed);

void BM_FormatLength(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        auto text = morvane::formatLength(kLengths[i++ % kLengths.size()],
                                          static_cast<LinearUnitsType>(units), kPrecision, 0);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatLength)->ArgName("units")->DenseRange(1, 5);

void BM_ToCharsFixedDegrees(benchmark::State& state) {
    const std::vector<double> angles = anglesInRadians();
    char buf[64];
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = std::to_chars(buf, buf + sizeof buf, angles[i++ % angles.size()] * (180.0 / kPi),
                               std::chars_format::fixed, kPrecision);
        benchmark::DoNotOptimize(r.ptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ToCharsFixedDegrees);

void BM_FormatAngle(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    const std::vector<double> angles = anglesInRadians();
    std::size_t i = 0;
    for (auto _ : state) {
        auto text = morvane::formatAngle(angles[i++ % angles.size()], static_cast<AngularUnitsType>(units),
                                         kPrecision, 0, 0.0);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatAngle)->ArgName("units")->DenseRange(0, 4);

// The texts read: as the formatter writes them, in each angular units type.
const std::array<const wchar_t*, 5> kAngleTexts = {L"45.5042", L"45d30'15\"", L"50.5602g", L"0.7942r",
                                                   L"N 44d29'45\" E"};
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
    const int units = static_cast<int>(form);
    for (auto _ : state) {
        auto v = morvane::parseAngle(text, static_cast<AngularUnitsType>(units), 0.0);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ParseAngle)->ArgName("form")->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
