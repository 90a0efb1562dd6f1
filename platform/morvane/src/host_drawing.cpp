// The current drawing: its unit variables, the journal of writes, the trace file, and the
// module-facing ShareMVSysVar and MvDbDatabase over the same values.
#include "host_internal.h"

#include <morvane/drawing.h>
#include <morvane/drawing_file.h>
#include <morvane/file_descriptor.h>
#include <morvane/host_faults.h>
#include <morvane/host_state.h>

#include <win32/format.h>
#include <win32/problems.h>
#include <win32/text.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>

namespace morvane {
namespace {

using detail::Var;
using win32::printableAscii;
using win32::readDecimalReal;
using win32::trimBlanks;

// CMDACTIVE is kept apart from the unit variable table because its value is worked out from the
// session state at each read and text writes to it are refused. The functions below compare it
// with a name already put in ASCII upper case, so this spelling must stay upper case.
constexpr std::wstring_view kCmdActive = L"CMDACTIVE";

// The trace is written with plain descriptor calls: a failed write must be seen (a stream
// hides it), and opening must not wait for the reader of a FIFO.
class TraceFile {
  public:
    TraceFile() = default;
    ~TraceFile() { close(); }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Empty when the file is open; otherwise why not.
    std::wstring open(const std::filesystem::path& file) {
        // The old trace is closed first, so when the new file cannot be opened no trace runs at
        // all, rather than the old one going on.
        close();
        failed_ = false;
        // With O_NONBLOCK, opening a FIFO for writing when nobody reads it fails at once with
        // ENXIO instead of hanging. O_TRUNC means that each start empties an existing file.
        FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
        if (!fd.valid()) {
            // Saved at once, since later calls may change errno before the message is built.
            const int error = errno;
            return error == ENXIO ? L"no one reads that FIFO" : win32::fromUtf8(errnoText(error));
        }
        // Once open, writes may wait like any output; only the open had to not block.
        const int flags = fcntl(fd.get(), F_GETFL);
        // F_GETFL answers -1 on failure. Masking that value would set nearly every flag, so the
        // descriptor is then left as it is.
        if (flags >= 0) {
            (void)fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
        }
        // The members change only after a successful open. The path is kept for the message that a
        // failed write prints later.
        fd_ = std::move(fd);
        file_ = file;
        return {};
    }
    // The failure flag is left alone, so traceFailed() still gives the right answer after the
    // trace was stopped.
    void close() { fd_.reset(); }
    bool isOpen() const { return fd_.valid(); }
    // By identity: through a link or another name too.
    bool isFile(const std::filesystem::path& file) const {
        // Two paths name the same file when device and inode agree, and stat follows symbolic
        // links. A closed trace or a path that cannot be examined answers false.
        struct stat mine {
        }, other{};
        return fd_.valid() && ::fstat(fd_.get(), &mine) == 0 && ::stat(file.c_str(), &other) == 0 &&
               mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
    }
    bool failed() const { return failed_; }

    void append(const std::string& line) {
        // After a failure the descriptor stays open but lines are dropped without a word, until
        // open() clears the flag.
        if (!fd_.valid() || failed_) {
            return;
        }
        if (!writeAll(fd_.get(), line.data(), line.size())) {
            // Reported once: every later write would fail the same way.
            failed_ = true;
            win32::reportProblem(L"cannot write the trace file " +
                                 win32::visibleText(win32::fromUtf8(file_.native())) + L" (" +
                                 win32::fromUtf8(errnoText(errno)) + L"); the trace stops here.");
        }
    }

  private:
    FileDescriptor fd_;
    bool failed_ = false;
    std::filesystem::path file_;
};

// Everything that watches writes. It is held apart from the drawing's values, so newDrawing()
// replaces the values and leaves the journal, observer and trace running.
struct Recorder {
    std::vector<JournalEntry> journal;
    WriteObserver observer;
    TraceFile trace;
};

// Built on first use and returned by reference, so callers can change one value or assign a whole
// new set.
DrawingUnits& drawing() {
    static DrawingUnits d;
    return d;
}

Recorder& recorder() {
    static Recorder r;
    return r;
}

std::wstring_view nameOf(Var var) {
    return unitVariable(var).name;
}

// Seventeen significant digits are enough for a double to read back to the same value, at the
// price of longer text: 0.1 becomes 0.10000000000000001. The longest result is about 24
// characters, well within the buffer.
std::wstring realText(double value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return win32::fromUtf8(std::string_view(buffer, n > 0 ? static_cast<std::size_t>(n) : 0));
}

// Callers store the value before they call this, so an observer that reads the drawing already
// sees the new value. The order is trace, journal, observer.
void record(Var var, std::wstring value) {
    Recorder& r = recorder();
    JournalEntry entry{std::wstring(nameOf(var)), std::move(value)};
    if (r.trace.isOpen()) {
        r.trace.append(win32::toUtf8(entry.name) + '=' + win32::toUtf8(entry.value) + '\n');
    }
    // Once 8192 entries are held, the oldest 4096 are dropped before the new one is added.
    // Positions in the journal are therefore not stable over a long session.
    detail::keepRecent(r.journal, entry);
    if (r.observer) {
        // A copy: the observer may replace itself.
        const WriteObserver observer = r.observer;
        observer(r.journal.back());
    }
}

}  // namespace

namespace detail {

int intVariable(Var var) {
    return static_cast<int>(drawing().get(var));
}

double angBase() {
    return drawing().angbase;
}

// The 64-bit parameter lets the range test see the number before anything narrows it: 40000
// answers eOutOfRange, and neither the drawing nor the journal changes. An angle variable goes to
// writeAngBase instead, so the 16-bit limit does not apply to it.
Morv::ErrorStatus writeInt(Var var, std::int64_t value) {
    if (unitVariable(var).kind == VariableKind::Angle) {
        return writeAngBase(static_cast<double>(value));
    }
    if (value < std::numeric_limits<short>::min() || value > std::numeric_limits<short>::max()) {
        return Morv::eOutOfRange;
    }
    drawing().set(var, static_cast<double>(value));
    // Recorded even when the new value equals the old one: the journal lists writes, not changes.
    record(var, std::to_wstring(value));
    return Morv::eOk;
}

// NaN and infinities are turned away before the drawing is touched, so a failed write leaves the
// old angle and no journal entry.
Morv::ErrorStatus writeAngBase(double value) {
    if (!std::isfinite(value)) {
        return Morv::eInvalidInput;
    }
    drawing().angbase = value;
    record(Var::AngBase, realText(value));
    return Morv::eOk;
}

}  // namespace detail

// Only the wanted name is put in upper case, so the names in the table must be upper case to be
// found. The answer points into the table and is null for an unknown name.
const UnitVariableInfo* findUnitVariable(std::wstring_view name) {
    const std::wstring wanted = win32::asciiUpper(name);
    for (const UnitVariableInfo& v : kUnitVariables) {
        if (wanted == v.name) {
            return &v;
        }
    }
    return nullptr;
}

// Assigns the defaults directly instead of going through the write functions, so nothing is
// journaled, traced or shown to the observer.
void newDrawing() {
    drawing() = DrawingUnits{};
}

// Returns a copy, which later writes do not change. It can be handed back to loadDrawingUnits to
// restore the values.
DrawingUnits currentDrawingUnits() {
    return drawing();
}

// Every value goes through the normal write functions, so a load shows up in the journal, the
// trace and the observer. With onlyDifferent, values that already match make no entry. A value
// that is refused leaves the old one in place and the loop goes on.
void loadDrawingUnits(const DrawingUnits& units, bool onlyDifferent) {
    for (const UnitVariableInfo& v : kUnitVariables) {
        if (onlyDifferent && units.get(v.id) == drawing().get(v.id)) {
            continue;
        }
        // Angles need their own path because the integer cast below would cut off the fraction:
        // 0.5 would be written as 0.
        if (v.kind == VariableKind::Angle) {
            detail::writeAngBase(units.get(v.id));
        } else {
            detail::writeInt(v.id, static_cast<std::int64_t>(units.get(v.id)));
        }
    }
}

// Clears the state that outlives a single test, since all of it sits in statics of the process.
// stopTrace() closes the file but does not clear the trace's failure flag; the next startTrace()
// does.
void resetHostForTests() {
    newDrawing();
    clearJournal();
    setWriteObserver(nullptr);
    stopTrace();
    resetHostState();
    detail::clearPendingInput();
}

// Gives the spelling of the table, so "lunits" becomes "LUNITS". An empty string means that the
// name is unknown.
std::wstring canonicalVariableName(std::wstring_view name) {
    if (win32::asciiUpper(name) == kCmdActive) {
        return std::wstring(kCmdActive);
    }
    const UnitVariableInfo* var = findUnitVariable(name);
    return var != nullptr ? std::wstring(var->name) : std::wstring();
}

// On success the answer is the stored value written out again, not the text as typed: " +5 " gives
// "5". Every failure leaves the drawing and the journal unchanged.
VariableResult setVariableFromText(std::wstring_view name, std::wstring_view value) {
    if (win32::asciiUpper(name) == kCmdActive) {
        return Failure{L"CMDACTIVE is read-only."};
    }
    const UnitVariableInfo* var = findUnitVariable(name);
    if (var == nullptr) {
        return Failure{L"Unknown variable name \"" + win32::visibleText(name) + L"\"."};
    }
    const std::wstring varName(var->name);
    const std::wstring text(trimBlanks(value));
    if (var->kind == VariableKind::Angle) {
        const auto real = readDecimalReal(text);
        if (!real) {
            return Failure{L"ANGBASE needs a finite real number, not \"" + win32::visibleText(text) + L"\"."};
        }
        detail::writeAngBase(*real);
        return realText(*real);
    }
    // When printableAscii gives nothing, the text becomes empty and the test below reports it as
    // not an integer.
    std::string ascii = printableAscii(text).value_or(std::string());
    // "+5" becomes "5". The plus in "+-5" is kept so that from_chars rejects it; without it the
    // text would be read as -5.
    if (ascii.starts_with('+') && !ascii.starts_with("+-")) {
        ascii.erase(0, 1);  // from_chars takes no plus sign
    }
    const char* const begin = ascii.data();
    const char* const end = begin + ascii.size();
    long long integer = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, integer);
    // from_chars stops at the first character it cannot use, so "12.5" ends before the end of the
    // text and is refused here. A number too large for long long is still an integer, so it passes
    // this test and gets the range message below.
    if (ascii.empty() || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        return Failure{varName + L" needs an integer, not \"" + win32::visibleText(text) + L"\"."};
    }
    // The order matters: on overflow from_chars leaves integer at 0, and writeInt must not run or
    // it would store that 0.
    if (ec == std::errc::result_out_of_range || detail::writeInt(var->id, integer) != Morv::eOk) {
        return Failure{varName + L" cannot hold " + win32::visibleText(text) +
                       L": it takes an integer from -32768 to 32767."};
    }
    return std::to_wstring(integer);
}

// Reads the values directly rather than through ShareMVSysVar, so it does not count as a host call
// for the fault switch.
VariableResult getVariableText(std::wstring_view name) {
    if (win32::asciiUpper(name) == kCmdActive) {
        return std::to_wstring(cmdActive());
    }
    const UnitVariableInfo* var = findUnitVariable(name);
    if (var == nullptr) {
        return Failure{L"Unknown variable name \"" + win32::visibleText(name) + L"\"."};
    }
    if (var->kind == VariableKind::Angle) {
        return realText(detail::angBase());
    }
    return std::to_wstring(detail::intVariable(var->id));
}

// This is the live vector, not a copy: later writes add to it and may move or drop its entries.
const std::vector<JournalEntry>& journal() {
    return recorder().journal;
}

void clearJournal() {
    recorder().journal.clear();
}

// After the swap the parameter holds the previous observer, which is returned so the caller can
// put it back. Passing nullptr turns observing off.
WriteObserver setWriteObserver(WriteObserver observer) {
    std::swap(recorder().observer, observer);
    return observer;
}

Result<void> startTrace(const std::filesystem::path& file) {
    std::wstring why = recorder().trace.open(file);
    if (!why.empty()) {
        return Failure{std::move(why)};
    }
    return {};
}

bool isTraceFile(const std::filesystem::path& file) {
    return recorder().trace.isFile(file);
}

// Stays true from the first failed write until the next startTrace(), even if the trace is stopped
// in between.
bool traceFailed() {
    return recorder().trace.failed();
}

void stopTrace() {
    recorder().trace.close();
}

}  // namespace morvane

// --- The module's view ----------------------------------------------------------------------

namespace ShareMVSysVar {
namespace {
using morvane::detail::Var;

int read(Var var) {
    (void)morvane::detail::hostCallFails();  // a read has no way to fail: a fault can only throw
    return morvane::detail::intVariable(var);
}

// An injected fault answers before the drawing is touched, so nothing is stored or journaled.
// Otherwise the status is that of writeInt.
Morv::ErrorStatus write(Var var, int value) {
    if (morvane::detail::hostCallFails()) {
        return Morv::eNotApplicable;
    }
    return morvane::detail::writeInt(var, value);
}
}  // namespace

int getLUNITS() {
    return read(Var::LUnits);
}
int getLUPREC() {
    return read(Var::LUPrec);
}
int getAUNITS() {
    return read(Var::AUnits);
}
int getAUPREC() {
    return read(Var::AUPrec);
}
int getANGDIR() {
    return read(Var::AngDir);
}
int getINSUNITS() {
    return read(Var::InsUnits);
}
int getLIGHTINGUNITS() {
    return read(Var::LightingUnits);
}
int getUNITMODE() {
    return read(Var::UnitMode);
}
// Does not go through read(), which returns an int and would lose the fraction of the angle.
double getANGBASE() {
    (void)morvane::detail::hostCallFails();
    return morvane::detail::angBase();
}
Morv::ErrorStatus setLUNITS(int value) {
    return write(Var::LUnits, value);
}
Morv::ErrorStatus setLUPREC(int value) {
    return write(Var::LUPrec, value);
}
Morv::ErrorStatus setAUNITS(int value) {
    return write(Var::AUnits, value);
}
Morv::ErrorStatus setAUPREC(int value) {
    return write(Var::AUPrec, value);
}
Morv::ErrorStatus setANGDIR(int value) {
    return write(Var::AngDir, value);
}
Morv::ErrorStatus setINSUNITS(int value) {
    return write(Var::InsUnits, value);
}
Morv::ErrorStatus setLIGHTINGUNITS(int value) {
    return write(Var::LightingUnits, value);
}
// Keeps the value as a double all the way; write() takes an int. The fault check comes first here
// too.
Morv::ErrorStatus setANGBASE(double value) {
    if (morvane::detail::hostCallFails()) {
        return Morv::eNotApplicable;
    }
    return morvane::detail::writeAngBase(value);
}
}  // namespace ShareMVSysVar

namespace {

// Holds no values of its own. Each call goes through ShareMVSysVar, so it works on the same
// drawing, is journaled the same way and counts as one host call for the fault switch. Integers
// stored by writeInt fit in 16 bits, so the casts to short keep them whole.
class CurrentDrawingDatabase final : public MvDbDatabase {
  public:
    short lunits() const override { return static_cast<short>(ShareMVSysVar::getLUNITS()); }
    short luprec() const override { return static_cast<short>(ShareMVSysVar::getLUPREC()); }
    short aunits() const override { return static_cast<short>(ShareMVSysVar::getAUNITS()); }
    Morv::ErrorStatus setLunits(short value) override { return ShareMVSysVar::setLUNITS(value); }
    Morv::ErrorStatus setLuprec(short value) override { return ShareMVSysVar::setLUPREC(value); }
    Morv::ErrorStatus setAunits(short value) override { return ShareMVSysVar::setAUNITS(value); }
    Morv::ErrorStatus setAuprec(short value) override { return ShareMVSysVar::setAUPREC(value); }
    Morv::ErrorStatus setAngbase(double value) override { return ShareMVSysVar::setANGBASE(value); }
    // True is stored as 1, the value that typedDirection in the input code takes as clockwise.
    Morv::ErrorStatus setAngdir(bool value) override { return ShareMVSysVar::setANGDIR(value ? 1 : 0); }
};

class HostServices final : public MvDbHostApplicationServices {
  public:
    int promptOutputEnabled() const override { return morvane::promptOutput(); }
};

}  // namespace

// The object is a static that lives until the program ends, so callers must not delete it.
MvDbHostApplicationServices* mvdbHostApplicationServices() {
    static HostServices services;
    return &services;
}

// The same object is returned each time. It follows the current drawing, so the pointer stays good
// after newDrawing().
MvDbDatabase* currentDatabase() {
    static CurrentDrawingDatabase database;
    return &database;
}
