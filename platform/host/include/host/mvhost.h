// The host's drawing state, conversions, input and console, as a module calls them. The host
// (platform/morvane) defines all of it.
#pragma once

#include <win32/format.h>
#include <win32/windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Input result codes.
constexpr int MVRT_NORM = 5100;    // a value was entered or a keyword chosen
constexpr int MVRT_NONE = 5000;    // an empty answer: the caller's default applies
constexpr int MVRT_ERROR = -5001;  // the request failed
constexpr int MVRT_CAN = -5002;    // the user cancelled
constexpr int MVRT_KWORD = -5005;  // a keyword of mvedInitGet was typed instead: mvedGetInput gives it

namespace Morv {
enum ErrorStatus : int { eOk = 0, eInvalidInput = 3, eOutOfRange = 4, eNotApplicable = 5 };
}  // namespace Morv

// System variables of the current drawing. A set takes effect at once for later gets and
// conversions, and is written to the drawing's journal.
namespace ShareMVSysVar {
int getLUNITS();
int getLUPREC();
int getAUNITS();
int getAUPREC();
int getANGDIR();
int getINSUNITS();
int getLIGHTINGUNITS();
int getUNITMODE();
double getANGBASE();
Morv::ErrorStatus setLUNITS(int value);
Morv::ErrorStatus setLUPREC(int value);
Morv::ErrorStatus setAUNITS(int value);
Morv::ErrorStatus setAUPREC(int value);
Morv::ErrorStatus setANGDIR(int value);
Morv::ErrorStatus setINSUNITS(int value);
Morv::ErrorStatus setLIGHTINGUNITS(int value);
Morv::ErrorStatus setANGBASE(double value);
}  // namespace ShareMVSysVar

// The drawing database.
class MvDbDatabase {
  public:
    virtual ~MvDbDatabase() = default;
    virtual short lunits() const = 0;
    virtual short luprec() const = 0;
    virtual short aunits() const = 0;
    virtual Morv::ErrorStatus setLunits(short value) = 0;
    virtual Morv::ErrorStatus setLuprec(short value) = 0;
    virtual Morv::ErrorStatus setAunits(short value) = 0;
    virtual Morv::ErrorStatus setAuprec(short value) = 0;
    virtual Morv::ErrorStatus setAngbase(double value) = 0;
    virtual Morv::ErrorStatus setAngdir(bool value) = 0;
};

class MvDbHostApplicationServices {
  public:
    virtual ~MvDbHostApplicationServices() = default;
    // Non-zero when prompts and reports may be printed.
    virtual int promptOutputEnabled() const = 0;
};

MvDbHostApplicationServices* mvdbHostApplicationServices();
MvDbDatabase* currentDatabase();

// Conversions write a terminated text into the caller's buffer of `size` characters and never
// past it; a text that does not fit is an error and leaves an empty text. Units and precision
// -1 mean the drawing's current ones. Answer MVRT_NORM or MVRT_ERROR.
int mvdbRToS(double value, int units, int precision, wchar_t* buffer, std::size_t size);
int mvdbAngToS(double angle, int units, int precision, wchar_t* buffer, std::size_t size);
template <std::size_t N>
int mvdbRToS(double value, int units, int precision, wchar_t (&buffer)[N]) {
    return mvdbRToS(value, units, precision, buffer, N);
}
template <std::size_t N>
int mvdbAngToS(double angle, int units, int precision, wchar_t (&buffer)[N]) {
    return mvdbAngToS(angle, units, precision, buffer, N);
}
// Reads an angle in `units` (-1: current AUNITS) plus ANGBASE, in radians. On failure answers
// MVRT_ERROR and leaves `angle` untouched.
int mvdbAngToF(const wchar_t* text, int units, double* angle);
// Reads a length in any form mvdbRToS writes, in any units (`units` is accepted for symmetry and
// changes nothing: a bare number is in drawing units). On failure answers MVRT_ERROR and leaves
// `value` untouched.
int mvdbDistToF(const wchar_t* text, int units, double* value);

// Input. mvedInitGet sets the flags and keyword list ("local keywords _global keywords") of the
// next request. Each request prints its prompt (when not null), reads the user's answer and
// asks again by itself for an answer it cannot take.
int mvedInitGet(int flags, const wchar_t* keywords);
int mvedGetInt(const wchar_t* prompt, int* result);
// The answer is the global keyword chosen, cut to the buffer.
int mvedGetKword(const wchar_t* prompt, wchar_t* answer, std::size_t size);
template <std::size_t N>
int mvedGetKword(const wchar_t* prompt, wchar_t (&answer)[N]) {
    return mvedGetKword(prompt, answer, N);
}
// An angle typed (read as mvdbAngToF reads it) or given by two points; `basePoint` may be null.
int mvedGetOrient(const double* basePoint, const wchar_t* prompt, double* result);
// A point, into result[0..2]: "x,y" or "x,y,z" (z 0 when left out), "@dx,dy[,dz]" from the last
// point, "distance<angle" from the origin or "@distance<angle" from the last point, or "@" for the
// last point itself. Each coordinate is a length as mvdbDistToF reads it; the angle is read as
// mvdbAngToF reads it and turns the way ANGDIR says. The point becomes the last point.
// `basePoint` (may be null) is where a front end may draw a line from; it changes no reading.
// With keywords set by mvedInitGet, a typed keyword answers MVRT_KWORD.
int mvedGetPoint(const double* basePoint, const wchar_t* prompt, double* result);
// The keyword of the last request that answered MVRT_KWORD, cut to the buffer.
int mvedGetInput(wchar_t* buffer, std::size_t size);
template <std::size_t N>
int mvedGetInput(wchar_t (&buffer)[N]) {
    return mvedGetInput(buffer, N);
}

// Console. mvutPrintf formats with the platform's checked formatting plus the host's
// conversion "%.Pq M", which writes a real as mvdbRToS does with units M and precision P (at most
// 8). Answers the number of characters printed.
int mvutPrintfArgs(const wchar_t* format, std::span<const win32::FormatArg> args);
template <class... Args>
int mvutPrintf(const wchar_t* format, const Args&... args) {
    const std::array<win32::FormatArg, sizeof...(Args)> list{win32::FormatArg(args)...};
    return mvutPrintfArgs(format, list);
}
int mvedTextScr();
int mvedGrText(int area, const wchar_t* text, int highlight);

// A result record: a link, a type code and the value.
constexpr short MVRT_SHORT = 5003;
constexpr short MVRT_REAL = 5001;
constexpr short MVRT_STR = 5005;
constexpr short MVRT_LONG = 5010;
struct mvresbuf {
    mvresbuf* rbnext = nullptr;
    short restype = 0;
    union {
        double rreal;
        short rint;
        std::int32_t rlong;
        const wchar_t* rstring;
    } resval{};
};
int mvedGetVar(const wchar_t* name, mvresbuf* result);

// 1 while a script runs, 2 or more for a person typing; dialogs are shown only above 1.
std::uint8_t mvedGetCommandVersion();

class MvString {
  public:
    explicit MvString(const wchar_t* text) : text_(text) {}
    const wchar_t* kwszPtr() const { return text_; }

  private:
    const wchar_t* text_;
};
namespace MvDb {
enum UnitsValue : int {
    kUnitsUndefined = 0,
    kUnitsInches = 1,
    kUnitsFeet = 2,
    kUnitsMeters = 6,
    kUnitsMax = 20,
};
}  // namespace MvDb
// The display name of an insertion-units value, owned by the host; null for a value it does
// not know.
const MvString* mvedGetUnitsValueString(MvDb::UnitsValue value);

// The current resource module: lookups without a module handle search it first.
class MvApDocManager {
  public:
    virtual ~MvApDocManager() = default;
    virtual bool pushResourceModule(HINSTANCE module) = 0;
    virtual bool popResourceModule() = 0;
};
MvApDocManager* mvDocManagerPtr();
