/*
 * Turns the difference between two sets of unit values into byte edits of a drawing, then streams
 * the file through them. planEdits finds its places in the layout the scanner recorded and sorts
 * the edits. writeEdited walks that list once, front to back, copying what lies between. All
 * offsets count bytes of the input file, so an insertion never shifts a later edit. The layout has
 * to describe the file open as `in`; replaced bytes are compared with the recorded text before
 * anything is written over them.
 */
#include "drawing_edits.h"

#include <morvane/conversions.h>
#include <morvane/dxf_tags.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>

namespace morvane::detail {

namespace {

// The width is a minimum: 70 at width 3 becomes " 70", while 1000 stays four characters long and
// width 0 never pads.
std::string alignedInt(long long value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

// Width 0 stands for a file that writes its codes unpadded, so 9 stays "9". Otherwise the width is
// at least 3, which gives "  9".
std::string codeText(int code, std::size_t width) {
    return alignedInt(code, width == 0 ? 0 : std::max<std::size_t>(width, 3));
}

// A changed integer keeps the alignment of the line it replaces.
std::string replacedInt(short value, const std::string& old) {
    // Only a line that began with a space has a width to keep: "     1" changed to 2 gives "
    // 2", but "1" changed to 10 is simply "10".
    return alignedInt(value, !old.empty() && old.front() == ' ' ? old.size() : 0);
}

}  // namespace

std::optional<FileFailure> planEdits(int in, const DrawingLayout& layout, const DrawingUnits& held,
                                     const DrawingUnits& units, EditPlan& plan) {
    const DrawingLayout& L = layout;
    const std::string& nl = L.ending;
    std::vector<Edit>& edits = plan.edits;
    std::string added;
    for (const UnitVariableInfo& var : kUnitVariables) {
        if (var.place != VariablePlace::Header) {
            continue;
        }
        const bool integer = var.kind == VariableKind::Integer16;
        const double now = units.get(var.id);
        // Compares bits, not values: 0.0 and -0.0 count as a change, and an identical NaN does
        // not.
        if (std::bit_cast<std::uint64_t>(now) == std::bit_cast<std::uint64_t>(held.get(var.id))) {
            continue;
        }
        const auto& lines = L.vars[static_cast<std::size_t>(var.id)];
        if (lines.empty()) {
            const std::string value =
                integer ? alignedInt(static_cast<short>(now), L.intWidth) : degreesText(now);
            // Two pairs, so four lines: the variable's name under its code, then the value under
            // the variable's own group code. Additions gather in one string and go in as a single
            // edit.
            added += codeText(dxf::kHeaderVariable, L.codeWidth) + nl + std::string(var.fileName) + nl +
                     codeText(var.groupCode, L.codeWidth) + nl + value + nl;
            continue;
        }
        // The scanner records a line for each time the header repeats a variable; all of them get
        // the new value, so it does not matter which one a reader takes.
        for (const ValueLine& line : lines) {
            const std::string value =
                integer ? replacedInt(static_cast<short>(now), line.text) : degreesText(now);
            // The length covers the text without its line ending, which is therefore copied as it
            // was.
            edits.push_back({line.offset, line.text.size(), value, line.text});
        }
    }
    if (!added.empty()) {
        if (L.headerEnd) {
            edits.push_back({*L.headerEnd, 0, added, {}});
        } else {
            // Without a header to extend, a whole HEADER section is built around the additions. It
            // goes before the first section, or before the end-of-file marker if there are no
            // sections.
            const std::string header = codeText(dxf::kStructureMarker, L.codeWidth) + nl + "SECTION" + nl +
                                       codeText(dxf::kName, L.codeWidth) + nl + "HEADER" + nl + added +
                                       codeText(dxf::kStructureMarker, L.codeWidth) + nl + "ENDSEC" + nl;
            edits.push_back({L.firstSection.value_or(L.eofLine), 0, header, {}});
        }
    }
    if (units.lightingunits != held.lightingunits) {
        const std::string value = std::to_string(units.lightingunits);
        if (L.lighting) {
            // The scanner drops a lighting variable that has no value line, so this dereference
            // relies on that rule.
            const ValueLine& line = *L.lighting->valueLine;
            edits.push_back(
                {line.offset, line.text.size(), replacedInt(units.lightingunits, line.text), line.text});
        } else if (L.pattern) {
            // A copy of another variable of the dictionary, with a new handle and this value.
            const DictVar& p = *L.pattern;
            std::string object(p.end - p.start, '\0');
            const ssize_t n = ::pread(in, object.data(), object.size(), static_cast<off_t>(p.start));
            // Fewer bytes than the layout promised means that the file has shrunk since it was
            // scanned.
            if (n != static_cast<ssize_t>(object.size())) {
                return FileFailure{SaveStep::Reading, n < 0 ? errno : ESTALE};
            }
            const std::uint64_t seed =
                L.handSeed ? dxf::handle(L.handSeed->text).value_or(0) : std::uint64_t{0};
            // The seed's own line is left out of the search, since it has the same group code as a
            // handle in use.
            const auto highest =
                highestHandle(in, L.handSeed ? std::optional(L.handSeed->offset) : std::nullopt);
            if (!highest) {
                return FileFailure{SaveStep::Reading, errno};
            }
            // The new handle must clash with none in the file, even if the seed is absent or too
            // low: seed 2F with highest 3A gives 3B, seed 50 with highest 3A gives 50.
            const std::uint64_t handle = std::max(seed, *highest + 1);
            const std::string handleText = dxf::handleText(handle);
            const std::size_t valueAt = p.valueLine->offset - p.start;
            const std::size_t handleAt = p.handleLine->offset - p.start;
            // The later line first, so that the earlier one's place holds.
            if (handleAt > valueAt) {
                object.replace(handleAt, p.handleLine->text.size(), handleText);
                object.replace(valueAt, p.valueLine->text.size(), value);
            } else {
                object.replace(valueAt, p.valueLine->text.size(), value);
                object.replace(handleAt, p.handleLine->text.size(), handleText);
            }
            edits.push_back({p.end, 0, object, {}});
            edits.push_back(
                {L.dictEnd,
                 0,
                 L.nameCode + nl + std::string(kLightingUnits) + nl + L.handleCode + nl + handleText + nl,
                 {}});
            // The seed moves one past the handle just taken, so that the next object gets a fresh
            // one.
            if (L.handSeed) {
                edits.push_back({L.handSeed->offset, L.handSeed->text.size(), dxf::handleText(handle + 1),
                                 L.handSeed->text});
            }
        } else {
            plan.lightingSaved = false;
            plan.warnings.push_back(
                L"LIGHTINGUNITS not saved: the drawing has no dictionary variables to hold it.");
        }
    }
    // writeEdited only moves forward, so it needs ascending offsets; the edits above were added by
    // kind, not by place.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.offset < b.offset; });
    return std::nullopt;
}

std::optional<FileFailure> writeEdited(int in, AtomicFile& out, const std::vector<Edit>& edits) {
    // How much of the input has been dealt with, whether copied or replaced.
    std::uint64_t pos = 0;
    // The unchanged spans between edits are copied by the kernel, never through here.
    auto copy = [&](std::optional<std::uint64_t> until) -> std::optional<FileFailure> {
        if (until && *until <= pos) {
            return std::nullopt;
        }
        auto failed =
            out.copyFrom(in, pos, until ? std::optional<std::uint64_t>(*until - pos) : std::nullopt);
        if (!failed && until) {
            pos = *until;
        }
        return failed;
    };
    for (const Edit& e : edits) {
        if (auto err = copy(e.offset)) {
            return err;
        }
        if (e.length > 0) {
            std::string old(e.length, '\0');
            const ssize_t n = ::pread(in, old.data(), old.size(), static_cast<off_t>(pos));
            if (n < 0) {
                return FileFailure{SaveStep::Reading, errno};
            }
            // The last check that the plan still fits the file: a short read or other text means
            // that the file changed after the scan.
            if (static_cast<std::size_t>(n) != old.size() || old != e.expected) {
                return FileFailure{SaveStep::Reading, ESTALE};
            }
        }
        if (auto failed = out.write(e.text.data(), e.text.size())) {
            return failed;
        }
        // Advances by the bytes replaced, not by those written: "1" replaced with "10" moves one
        // byte on.
        pos += e.length;
    }
    // With no limit given, the rest of the file is copied up to its end.
    return copy(std::nullopt);
}

}  // namespace morvane::detail
