// Lengths and angles as text. Everything is built in fixed buffers on the stack; the only heap
// allocation is the result string.
#include <morvane/conversions.h>

#include <win32/text.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

namespace morvane {
namespace {

constexpr int kMaxPrecision = 8;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegPerRad = 180.0 / kPi;
constexpr double kGradPerRad = 200.0 / kPi;
constexpr double kRadPerDeg = kPi / 180.0;
constexpr double kRadPerGrad = kPi / 200.0;
// Doubles from 2^53 up are whole numbers.
constexpr double kWholeFrom = 9007199254740992.0;

constexpr std::uint64_t kPow10[] = {1,
                                    10,
                                    100,
                                    1000,
                                    10000,
                                    100000,
                                    1000000,
                                    10000000,
                                    100000000,
                                    1000000000,
                                    10000000000,
                                    100000000000,
                                    1000000000000,
                                    10000000000000,
                                    100000000000000,
                                    1000000000000000};

// Room for the longest text: a 309-digit integer part, separators, 8 decimals or a fraction.
constexpr int kBufSize = 400;

class Text {
  public:
    void put(char c) { buf_[n_++] = c; }
    void put(const char* s, int len) {
        std::memcpy(buf_ + n_, s, static_cast<std::size_t>(len));
        n_ += len;
    }
    void put(const char* s) { put(s, static_cast<int>(std::strlen(s))); }
    // Unsigned integer, left-padded with zeros to `width` digits.
    void putUint(std::uint64_t v, int width = 1) {
        char tmp[24];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        for (int len = static_cast<int>(r.ptr - tmp); len < width; ++len) {
            put('0');
        }
        put(tmp, static_cast<int>(r.ptr - tmp));
    }
    // A count of steps of 10^-decimals, as a fixed-point number.
    void putFixed(std::uint64_t steps, int decimals) {
        putUint(steps / kPow10[decimals]);
        if (decimals > 0) {
            put('.');
            putUint(steps % kPow10[decimals], decimals);
        }
    }
    std::wstring wide() const { return std::wstring(buf_, buf_ + n_); }

  private:
    char buf_[kBufSize];
    int n_ = 0;
};

// Shortest digits that read back as the double: value = 0.d1d2... * 10^(exp + 1).
struct ShortestDigits {
    char d[24];
    int n = 0;
    int exp = 0;
};

ShortestDigits shortestDigits(double mag) {
    char sci[40];
    auto r = std::to_chars(sci, sci + sizeof sci, mag, std::chars_format::scientific);
    ShortestDigits out;
    const char* q = sci;
    out.d[out.n++] = *q++;
    if (*q == '.') {
        for (++q; *q != 'e'; ++q) {
            out.d[out.n++] = *q;
        }
    }
    ++q;  // 'e'
    std::from_chars(q[0] == '+' ? q + 1 : q, r.ptr, out.exp);
    return out;
}

// Adds one to the last digit of d[0..n); answers true when the carry runs off the front.
bool incrementDigits(char* d, int n) {
    int i = n - 1;
    while (i >= 0 && d[i] == '9') {
        d[i--] = '0';
    }
    if (i < 0) {
        return true;
    }
    ++d[i];
    return false;
}

// A magnitude rounded half away from zero to `p` decimals, as the digits of the integer
// value * 10^p, at least p + 1 of them, in `out` (kBufSize). Rounding works on the shortest
// decimal of the double, which is the number the user typed or saw: 2.675 rounds to 2.68.
int roundFixed(double mag, int p, char* out) {
    const ShortestDigits sd = shortestDigits(mag);
    const int kept = sd.exp + p + 1;
    int n = 0;
    if (kept >= sd.n) {
        std::memcpy(out, sd.d, static_cast<std::size_t>(sd.n));
        std::memset(out + sd.n, '0', static_cast<std::size_t>(kept - sd.n));
        n = kept;
    } else if (kept >= 0) {
        std::memcpy(out, sd.d, static_cast<std::size_t>(kept));
        n = kept;
        if (sd.d[kept] >= '5' && incrementDigits(out, n)) {
            std::memmove(out + 1, out, static_cast<std::size_t>(n));
            out[0] = '1';
            ++n;
        }
    }
    if (n < p + 1) {
        const int pad = p + 1 - n;
        std::memmove(out + pad, out, static_cast<std::size_t>(n));
        std::memset(out, '0', static_cast<std::size_t>(pad));
        n = p + 1;
    }
    return n;
}

bool allZero(const char* d, int n) {
    return std::all_of(d, d + n, [](char c) { return c == '0'; });
}

// Splits a decimal integer into feet (written to `feet`, no leading zeros) and the inches
// left over, which the caller gets back.
int splitFeet(const char* d, int n, char* feet, int& feetLen) {
    int rem = 0;
    feetLen = 0;
    for (int i = 0; i < n; ++i) {
        rem = rem * 10 + (d[i] - '0');
        const int q = rem / 12;
        rem %= 12;
        if (feetLen > 0 || q > 0) {
            feet[feetLen++] = static_cast<char>('0' + q);
        }
    }
    if (feetLen == 0) {
        feet[feetLen++] = '0';
    }
    return rem;
}

// The whole units of a length: as they stand, or as feet with the inches left over.
void putWhole(Text& t, const char* whole, int n, bool feet, bool joined) {
    if (!feet) {
        t.put(whole, n);
        return;
    }
    char ft[kBufSize];
    int ftLen = 0;
    const int inches = splitFeet(whole, n, ft, ftLen);
    t.put(ft, ftLen);
    t.put(joined ? "'" : "'-");
    if (inches >= 10) {
        t.put('1');
    }
    t.put(static_cast<char>('0' + inches % 10));
}

std::wstring scientific(double mag, bool negative, int p) {
    const ShortestDigits sd = shortestDigits(mag);
    char m[16];
    const int kept = p + 1;
    const int copy = std::min(kept, sd.n);
    std::memcpy(m, sd.d, static_cast<std::size_t>(copy));
    std::memset(m + copy, '0', static_cast<std::size_t>(kept - copy));
    int exp = sd.exp;
    if (sd.n > kept && sd.d[kept] >= '5' && incrementDigits(m, kept)) {
        m[0] = '1';  // 9.99..5 becomes 1.00..0 times the next power
        ++exp;
    }
    Text t;
    if (negative && mag != 0.0) {
        t.put('-');
    }
    t.put(m[0]);
    if (p > 0) {
        t.put('.');
        t.put(m + 1, p);
    }
    t.put('E');
    t.put(exp < 0 ? '-' : '+');
    t.putUint(static_cast<std::uint64_t>(exp < 0 ? -exp : exp), 2);
    return t.wide();
}

// The common case of roundFixed with integers: the product value * 10^p rounds the same way
// as the shortest decimal would unless it lies within a few ulps of a tie.
bool roundFixedFast(double mag, int p, std::uint64_t& steps) {
    const double y = mag * static_cast<double>(kPow10[p]);
    if (!(y < 0x1p52)) {
        return false;
    }
    const double whole = std::floor(y);
    const double frac = y - whole;
    if (std::fabs(frac - 0.5) <= y * 0x1p-48) {
        return false;
    }
    steps = static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
    return true;
}

std::wstring decimalOrFeet(double mag, bool negative, int p, bool feet, bool joined) {
    std::uint64_t steps = 0;
    if (roundFixedFast(mag, p, steps)) {
        Text t;
        if (negative && steps != 0) {
            t.put('-');
        }
        if (!feet) {
            t.putFixed(steps, p);
            return t.wide();
        }
        const std::uint64_t perFoot = 12 * kPow10[p];
        t.putUint(steps / perFoot);
        t.put(joined ? "'" : "'-");
        t.putFixed(steps % perFoot, p);
        t.put('"');
        return t.wide();
    }
    char digits[kBufSize];
    const int n = roundFixed(mag, p, digits);
    const int intLen = n - p;
    Text t;
    if (negative && !allZero(digits, n)) {
        t.put('-');
    }
    putWhole(t, digits, intLen, feet, joined);
    if (p > 0) {
        t.put('.');
        t.put(digits + intLen, p);
    }
    if (feet) {
        t.put('"');
    }
    return t.wide();
}

// Whole units and a reduced fraction down to 1/2^p, rounded half away from zero.
std::wstring fractional(double mag, bool negative, int p, bool feet, bool joined) {
    char whole[kBufSize];
    int wholeLen = 0;
    std::uint64_t num = 0;
    std::uint64_t den = std::uint64_t{1} << p;
    bool zero = false;
    if (mag >= kWholeFrom) {
        auto r = std::to_chars(whole, whole + sizeof whole, mag, std::chars_format::fixed, 0);
        wholeLen = static_cast<int>(r.ptr - whole);
    } else {
        // Exact: scaling by a power of two and std::round (half away from zero).
        const auto steps = static_cast<std::uint64_t>(std::round(std::ldexp(mag, p)));
        zero = steps == 0;
        num = steps & (den - 1);
        auto r = std::to_chars(whole, whole + sizeof whole, steps >> p);
        wholeLen = static_cast<int>(r.ptr - whole);
    }
    while (num != 0 && num % 2 == 0) {
        num /= 2;
        den /= 2;
    }
    Text t;
    if (negative && !zero) {
        t.put('-');
    }
    putWhole(t, whole, wholeLen, feet, joined);
    if (num != 0) {
        t.put(joined ? '-' : ' ');
        t.putUint(num);
        t.put('/');
        t.putUint(den);
    }
    if (feet) {
        t.put('"');
    }
    return t.wide();
}

// Angles come from radians through a multiplication, so a value typed exactly on a tie may
// arrive an ulp or two below it; a few ulps of tolerance keep rounding half away from zero
// as the user sees it. `y` is not negative and well below 2^63.
std::uint64_t roundUnits(double y) {
    return static_cast<std::uint64_t>(std::floor(y + 0.5 + y * 0x1p-50));
}

// The angle brought into [0, full).
double intoTurn(double x, double full) {
    x = std::fmod(x, full);
    if (x < 0.0) {
        x += full;
    }
    return x >= full ? 0.0 : x;
}

// Rounded steps of an angle in [0, full), a full turn counting as 0. Only steps that reach the
// turn are one: a turn of radians is no whole number of steps, and 6r is still short of it.
std::uint64_t turnSteps(double x, double full, double perUnit) {
    const std::uint64_t steps = roundUnits(x * perUnit);
    return static_cast<double>(steps) >= full * perUnit ? 0 : steps;
}

// Steps per degree of the deg/min/sec form at precision p: degrees, minutes, seconds, then
// tenths to ten-thousandths of seconds.
std::uint64_t dmsStepsPerDegree(int p) {
    if (p == 0) {
        return 1;
    }
    if (p <= 2) {
        return 60;
    }
    return 3600 * kPow10[p <= 4 ? 0 : p - 4];
}

void putDms(Text& t, std::uint64_t steps, int p) {
    const std::uint64_t perDeg = dmsStepsPerDegree(p);
    t.putUint(steps / perDeg);
    t.put('d');
    if (p == 0) {
        return;
    }
    std::uint64_t rest = steps % perDeg;
    if (p <= 2) {
        t.putUint(rest, 2);
        t.put('\'');
        return;
    }
    const std::uint64_t perMin = perDeg / 60;
    t.putUint(rest / perMin, 2);
    t.put('\'');
    rest %= perMin;
    const int decimals = p <= 4 ? 0 : p - 4;
    t.putUint(rest / kPow10[decimals], 2);
    if (decimals > 0) {
        t.put('.');
        t.putUint(rest % kPow10[decimals], decimals);
    }
    t.put('"');
}

std::wstring surveyor(double degrees, int p, bool joined) {
    const std::uint64_t perDeg = dmsStepsPerDegree(p);
    const std::uint64_t steps = turnSteps(degrees, 360.0, static_cast<double>(perDeg));
    const std::uint64_t quarter = 90 * perDeg;
    const std::uint64_t q = steps / quarter;
    const std::uint64_t within = steps % quarter;
    Text t;
    if (within == 0) {
        t.put("ENWS"[q]);
        return t.wide();
    }
    // Quadrants counterclockwise from east: N..E, N..W, S..W, S..E.
    t.put(q < 2 ? 'N' : 'S');
    if (!joined) {
        t.put(' ');
    }
    putDms(t, q % 2 == 0 ? quarter - within : within, p);
    if (!joined) {
        t.put(' ');
    }
    t.put(q == 0 || q == 3 ? 'E' : 'W');
    return t.wide();
}

// ---- reading ----

bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// A number too long for the quick path, read by the standard library.
[[gnu::noinline]] bool slowNumber(const wchar_t* from, const wchar_t* to, double& value) {
    char buf[kBufSize];
    if (to - from > static_cast<std::ptrdiff_t>(sizeof buf)) {
        return false;
    }
    char* end = std::copy(from, to, buf);  // ASCII only: the caller checked every character
    auto r = std::from_chars(buf, end, value);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

class Reader {
  public:
    explicit Reader(std::wstring_view s) : p_(s.data()), end_(s.data() + s.size()) {}
    void skipBlanks() {
        while (p_ < end_ && win32::isFieldBlank(*p_)) {
            ++p_;
        }
    }
    bool atEnd() const { return p_ >= end_; }
    wchar_t peek() const { return p_ < end_ ? *p_ : L'\0'; }
    bool take(wchar_t upperCase) {
        if (win32::asciiUpper(peek()) != upperCase) {
            return false;
        }
        ++p_;
        return true;
    }
    // An unsigned number: digits with an optional point, and an exponent when `withExponent`.
    // `whole` tells whether it was digits only.
    bool number(bool withExponent, double& value, bool& whole) {
        const wchar_t* q = p_;
        int digits = 0;
        int decimals = 0;
        std::uint64_t m = 0;  // the digits as an integer, while they fit
        for (; q < end_ && isDigit(*q); ++q, ++digits) {
            m = m * 10 + static_cast<std::uint64_t>(*q - L'0');
        }
        whole = true;
        if (q < end_ && *q == L'.') {
            whole = false;
            for (++q; q < end_ && isDigit(*q); ++q, ++digits, ++decimals) {
                m = m * 10 + static_cast<std::uint64_t>(*q - L'0');
            }
        }
        if (digits == 0) {
            return false;
        }
        bool exponent = false;
        if (withExponent && q < end_ && win32::asciiUpper(*q) == L'E') {
            const wchar_t* k = q + 1;
            if (k < end_ && (*k == L'+' || *k == L'-')) {
                ++k;
            }
            if (k < end_ && isDigit(*k)) {
                while (k < end_ && isDigit(*k)) {
                    ++k;
                }
                q = k;
                whole = false;
                exponent = true;
            }
        }
        if (digits <= 15 && !exponent) {
            // Both the integer and the power of ten are exact, so one division rounds right.
            const auto v = static_cast<double>(m);
            value = decimals == 0 ? v : v / static_cast<double>(kPow10[decimals]);
        } else if (!slowNumber(p_, q, value)) {
            return false;
        }
        p_ = q;
        return true;
    }

  private:
    const wchar_t* p_;
    const wchar_t* end_;
};

// Degrees after a number read as degrees: "d", then optionally minutes "'" and seconds '"'.
// A part followed by another must be whole; minutes and seconds are below 60.
bool dmsRest(Reader& r, double degrees, bool degreesWhole, double& out) {
    out = degrees;
    r.skipBlanks();
    if (!isDigit(r.peek())) {
        return true;
    }
    double minutes = 0;
    bool minutesWhole = false;
    if (!degreesWhole || !r.number(false, minutes, minutesWhole) || minutes >= 60.0) {
        return false;
    }
    r.skipBlanks();
    if (!r.take(L'\'')) {
        return false;
    }
    r.skipBlanks();
    double seconds = 0;
    if (isDigit(r.peek())) {
        bool secondsWhole = false;
        if (!minutesWhole || !r.number(false, seconds, secondsWhole) || seconds >= 60.0) {
            return false;
        }
        r.skipBlanks();
        if (!r.take(L'"')) {
            return false;
        }
    }
    out += (minutes * 60.0 + seconds) * (1.0 / 3600.0);
    return true;
}

// A bearing after its first letter: "N" alone, or an angle in degrees and "E" or "W".
// Answers the direction in degrees counterclockwise from east.
bool bearing(Reader& r, bool north, double& out) {
    r.skipBlanks();
    if (r.atEnd()) {
        out = north ? 90.0 : 270.0;
        return true;
    }
    double amount = 0;
    bool whole = false;
    if (!r.number(true, amount, whole)) {
        return false;
    }
    r.skipBlanks();
    if (r.take(L'D') && !dmsRest(r, amount, whole, amount)) {
        return false;
    }
    r.skipBlanks();
    const bool east = r.take(L'E');
    if ((!east && !r.take(L'W')) || amount > 90.0) {
        return false;
    }
    const double base = north ? 90.0 : 270.0;
    out = (north == east) ? base - amount : base + amount;
    if (out >= 360.0) {
        out -= 360.0;
    }
    return true;
}

// The angle in `text`, in radians.
bool readAngle(std::wstring_view text, AngularUnitsType units, double& radians) {
    Reader r(text);
    r.skipBlanks();
    const wchar_t first = win32::asciiUpper(r.peek());
    if (first == L'N' || first == L'S' || first == L'E' || first == L'W') {
        r.take(first);
        double degrees = 0;
        if (first == L'E' || first == L'W') {
            degrees = first == L'E' ? 0.0 : 180.0;
        } else if (!bearing(r, first == L'N', degrees)) {
            return false;
        }
        radians = degrees * kRadPerDeg;
    } else {
        const bool negative = first == L'-';
        if (negative || first == L'+') {
            r.take(first);
        }
        double amount = 0;
        bool whole = false;
        if (!r.number(true, amount, whole)) {
            return false;
        }
        r.skipBlanks();
        if (r.take(L'D')) {
            if (!dmsRest(r, amount, whole, amount)) {
                return false;
            }
            radians = amount * kRadPerDeg;
        } else if (r.take(L'G')) {
            radians = amount * kRadPerGrad;
        } else if (r.take(L'R')) {
            radians = amount;
        } else if (units == AngularUnitsType::Grads) {
            radians = amount * kRadPerGrad;
        } else if (units == AngularUnitsType::Radians) {
            radians = amount;
        } else {
            radians = amount * kRadPerDeg;
        }
        if (negative) {
            radians = -radians;
        }
    }
    r.skipBlanks();
    return r.atEnd();
}

// An unsigned amount of a length: a number, whole units with a fraction after a blank or a dash,
// or a fraction alone. `exponent` allows the scientific form.
bool lengthAmount(Reader& r, bool exponent, double& out) {
    double value = 0;
    bool whole = false;
    if (!r.number(exponent, value, whole)) {
        return false;
    }
    // The denominator after a '/': whole and not zero.
    auto denominator = [](Reader& at, double& den) {
        bool denWhole = false;
        return at.take(L'/') && at.number(false, den, denWhole) && denWhole && den != 0.0;
    };
    double den = 0;
    if (r.peek() == L'/') {
        if (!whole || !denominator(r, den)) {
            return false;
        }
        out = value / den;
        return true;
    }
    out = value;
    if (!whole) {
        return true;
    }
    // "15 1/2" or "15-1/2": the blank or dash is the fraction's only when a fraction follows.
    Reader ahead = r;
    if (!ahead.take(L'-')) {
        if (!win32::isFieldBlank(ahead.peek())) {
            return true;
        }
        ahead.skipBlanks();
    }
    double num = 0;
    bool numWhole = false;
    if (!isDigit(ahead.peek()) || !ahead.number(false, num, numWhole) || !numWhole || ahead.peek() != L'/') {
        return true;
    }
    if (!denominator(ahead, den)) {
        return false;
    }
    out = value + num / den;
    r = ahead;
    return true;
}

bool readLength(std::wstring_view text, double& length) {
    Reader r(text);
    r.skipBlanks();
    const bool negative = r.take(L'-');
    if (!negative) {
        r.take(L'+');
    }
    double amount = 0;
    if (!lengthAmount(r, true, amount)) {
        return false;
    }
    r.skipBlanks();
    if (r.take(L'\'')) {
        // Feet, then inches after an optional dash, or nothing.
        double inches = 0;
        r.skipBlanks();
        const bool dash = r.take(L'-');
        r.skipBlanks();
        if (!r.atEnd()) {
            if (!lengthAmount(r, false, inches)) {
                return false;
            }
            r.skipBlanks();
            r.take(L'"');
        } else if (dash) {
            return false;
        }
        amount = amount * 12.0 + inches;
    } else {
        r.take(L'"');
    }
    r.skipBlanks();
    length = negative ? -amount : amount;
    return r.atEnd() && std::isfinite(length);
}

// Whether `units` is one of the types; a drawing's AUNITS may hold any value.
bool isAngularUnitsType(AngularUnitsType units) {
    switch (units) {
        case AngularUnitsType::DecimalDegrees:
        case AngularUnitsType::DegreesMinutesSeconds:
        case AngularUnitsType::Grads:
        case AngularUnitsType::Radians:
        case AngularUnitsType::SurveyorBearing:
            return true;
    }
    return false;
}

}  // namespace

std::optional<std::wstring> formatLength(double value, LinearUnitsType units, int precision, int unitMode) {
    if (!std::isfinite(value) || precision < 0) {
        return std::nullopt;
    }
    const int p = std::min(precision, kMaxPrecision);
    const bool negative = std::signbit(value);
    const double mag = std::fabs(value);
    const bool joined = unitMode != 0;
    switch (units) {
        case LinearUnitsType::Scientific:
            return scientific(mag, negative, p);
        case LinearUnitsType::Decimal:
            return decimalOrFeet(mag, negative, p, false, joined);
        case LinearUnitsType::FeetDecimalInches:
            return decimalOrFeet(mag, negative, p, true, joined);
        case LinearUnitsType::FeetFractionalInches:
            return fractional(mag, negative, p, true, joined);
        case LinearUnitsType::Fractional:
            return fractional(mag, negative, p, false, joined);
    }
    return std::nullopt;
}

std::optional<std::wstring> formatAngle(double radians, AngularUnitsType units, int precision, int unitMode,
                                        double angBase) {
    const double shown = radians - angBase;
    if (!std::isfinite(shown) || !std::isfinite(angBase) || precision < 0 || !isAngularUnitsType(units)) {
        return std::nullopt;
    }
    const int p = std::min(precision, kMaxPrecision);
    // Into the turn in the shown units; a difference too large to scale is turned first.
    auto inUnits = [shown](double perRadian, double full) {
        const double x = shown * perRadian;
        return intoTurn(std::isfinite(x) ? x : intoTurn(shown, kTwoPi) * perRadian, full);
    };
    Text t;
    switch (units) {
        case AngularUnitsType::DecimalDegrees:
            t.putFixed(turnSteps(inUnits(kDegPerRad, 360.0), 360.0, static_cast<double>(kPow10[p])), p);
            break;
        case AngularUnitsType::DegreesMinutesSeconds: {
            const auto perDeg = dmsStepsPerDegree(p);
            putDms(t, turnSteps(inUnits(kDegPerRad, 360.0), 360.0, static_cast<double>(perDeg)), p);
            break;
        }
        case AngularUnitsType::Grads:
            t.putFixed(turnSteps(inUnits(kGradPerRad, 400.0), 400.0, static_cast<double>(kPow10[p])), p);
            t.put('g');
            break;
        case AngularUnitsType::Radians:
            t.putFixed(turnSteps(intoTurn(shown, kTwoPi), kTwoPi, static_cast<double>(kPow10[p])), p);
            t.put('r');
            break;
        case AngularUnitsType::SurveyorBearing:
            return surveyor(inUnits(kDegPerRad, 360.0), p, unitMode != 0);
    }
    return t.wide();
}

std::optional<double> parseLength(std::wstring_view text) {
    double length = 0;
    if (!readLength(text, length)) {
        return std::nullopt;
    }
    return length;
}

std::optional<double> parseAngle(std::wstring_view text, AngularUnitsType units, double angBase) {
    if (!isAngularUnitsType(units) || !std::isfinite(angBase)) {
        return std::nullopt;
    }
    double radians = 0;
    if (!readAngle(text, units, radians)) {
        return std::nullopt;
    }
    const double result = radians + angBase;
    if (!std::isfinite(result)) {
        return std::nullopt;
    }
    return result;
}

}  // namespace morvane

namespace morvane {

double radiansFromDegrees(double degrees) {
    return degrees * kRadPerDeg;
}

std::string degreesText(double radians) {
    const double start = radians * kDegPerRad;
    // The degrees closest to the radians, and their neighbours: the conversion rounds.
    std::vector<double> candidates{start};
    double up = start, down = start;
    for (int i = 0; i < 8; ++i) {
        up = std::nextafter(up, HUGE_VAL);
        down = std::nextafter(down, -HUGE_VAL);
        candidates.push_back(up);
        candidates.push_back(down);
    }
    char buffer[400];
    auto readsBack = [&](std::string_view text) {
        double back = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        return !text.empty() && ec == std::errc() && ptr == text.data() + text.size() &&
               radiansFromDegrees(back) == radians;
    };
    auto first = [&](const char* format, int most) -> std::optional<std::string> {
        for (int digits = 0; digits <= most; ++digits) {
            for (const double c : candidates) {
                const int n = std::snprintf(buffer, sizeof buffer, format, digits, c);
                const std::string_view text(buffer, static_cast<std::size_t>(std::max(n, 0)));
                if (readsBack(text)) {
                    return std::string(text);
                }
            }
        }
        return std::nullopt;
    };
    // Plain decimals as files have them; the exponent form only for the very small or large.
    if (std::fabs(start) >= 1e-4 && std::fabs(start) < 1e15) {
        if (auto text = first("%.*f", 20)) {
            return *text;
        }
    }
    if (auto text = first("%.*g", 17)) {
        return *text;
    }
    const int n = std::snprintf(buffer, sizeof buffer, "%.17g", start);
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace morvane
