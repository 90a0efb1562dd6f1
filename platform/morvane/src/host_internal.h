// What the host's source files share about the drawing; not part of the host's interface.
#pragma once

#include <host/mvhost.h>
#include <morvane/unit_variables.h>

#include <cstdint>

namespace morvane::detail {

using Var = UnitVariable;

int intVariable(Var var);
double angBase();
// Writes an integer variable when the value fits in 16 bits; journals it. eOutOfRange otherwise.
Morv::ErrorStatus writeInt(Var var, std::int64_t value);
// Writes ANGBASE when the value is finite; journals it. eInvalidInput otherwise.
Morv::ErrorStatus writeAngBase(double value);

}  // namespace morvane::detail

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace morvane::detail {

// The drawing's conversions with -1 resolved to the current settings, into `out`; the number of
// characters written, 0 on failure or when the text does not fit.
std::size_t lengthText(double value, int units, int precision, std::span<wchar_t> out);
std::size_t angleText(double angle, int units, int precision, std::span<wchar_t> out);
std::optional<double> readAngle(const wchar_t* text, int units);
// Forgets what mvedInitGet set for the next request, the last keyword and the last point.
void clearPendingInput();

}  // namespace morvane::detail

namespace morvane::detail {

// The records kept for tests (the journal, the console calls) hold at least the last this many
// entries: a long session must not grow with every dialog.
inline constexpr std::size_t kRecordKept = 4096;
template <class T>
void keepRecent(std::vector<T>& record, T entry) {
    if (record.size() >= 2 * kRecordKept) {
        record.erase(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(kRecordKept));
    }
    record.push_back(std::move(entry));
}

}  // namespace morvane::detail
