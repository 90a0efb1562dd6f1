// Lengths and angles as text, written into the caller's buffer: nothing here allocates. The
// fixed-precision forms round by integer arithmetic when the scaled value is clearly away from a
// tie, and by the exact decimal of the double otherwise; both give the same text.
#include <morvane/conversions.h>

#include <win32/text.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr std::array<std::uint64_t, 20> kPow10 = [] {
    std::array<std::uint64_t, 20> t{};
    std::uint64_t v = 1;
    for (auto& e : t) {
        e = v;
        v *= 10;
    }
    return t;
}();

// The powers of ten that doubles hold exactly.
constexpr std::array<double, 23> kPow10d = [] {
    std::array<double, 23> t{};
    double v = 1;
    for (auto& e : t) {
        e = v;
        v *= 10;
    }
    return t;
}();

constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[2 * static_cast<std::size_t>(i)] = static_cast<char>('0' + i / 10);
        t[2 * static_cast<std::size_t>(i) + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// Room for the longest text: a 309-digit integer part, separators, 8 decimals or a fraction.
constexpr std::size_t kBufSize = kMaxFormattedLength;

[[gnu::always_inline]] inline int digitCount(std::uint64_t v) {
    v |= 1;
    const int t = static_cast<int>((std::bit_width(v) * 1233) >> 12);
    return t + (v >= kPow10[static_cast<std::size_t>(t)] ? 1 : 0);
}

// Exactly `n` digits of v (which has at most n), zero-padded, ending at `end`.
template <class U>
[[gnu::always_inline]] inline void putDigitsBackward(wchar_t* begin, wchar_t* end, U v) {
    while (v >= 100) {
        const auto r = static_cast<std::size_t>(v % 100) * 2;
        v /= 100;
        end -= 2;
        end[0] = static_cast<wchar_t>(kDigitPairs[r]);
        end[1] = static_cast<wchar_t>(kDigitPairs[r + 1]);
    }
    if (v >= 10) {
        const auto r = static_cast<std::size_t>(v) * 2;
        end -= 2;
        end[0] = static_cast<wchar_t>(kDigitPairs[r]);
        end[1] = static_cast<wchar_t>(kDigitPairs[r + 1]);
    } else {
        *--end = static_cast<wchar_t>(L'0' + v);
    }
    while (end > begin) {
        *--end = L'0';
    }
}

// The two characters of a pair of digits, the tens in the low byte.
[[gnu::always_inline]] inline std::uint64_t digitPair(std::uint64_t pair) {
    std::uint16_t chars = 0;
    std::memcpy(&chars, &kDigitPairs[2 * pair], sizeof chars);
    return chars;
}

// The eight decimal digits of v < 10^8, most significant in the lowest byte. v / 10^8 as a
// fraction of 2^64, rounded up, is close enough that each pair of digits is the whole part of a
// hundred times what is left of the fraction after the pairs before it; the fraction times a
// power of a hundred is that part, the wrap of the multiplication taking off the pairs before, so
// the pairs are worked out side by side, not one from the other.
__extension__ using Wide = unsigned __int128;
[[gnu::always_inline]] inline std::uint64_t pairOf(std::uint64_t fraction) {
    return static_cast<std::uint64_t>((static_cast<Wide>(fraction) * 100) >> 64);
}
[[gnu::always_inline]] inline std::uint64_t eightDigits(std::uint32_t v) {
    constexpr std::uint64_t kScale = 184467440738;  // 2^64 / 10^8, rounded up
    const std::uint64_t f = v * kScale;
    return digitPair(pairOf(f)) | (digitPair(pairOf(f * 100)) << 16) | (digitPair(pairOf(f * 10000)) << 32) |
           (digitPair(pairOf(f * 1000000)) << 48);
}

// Eight characters from the bytes of `chars`, low byte first.
[[gnu::always_inline]] inline void storeEight(wchar_t* at, std::uint64_t chars) {
#if defined(__SSE2__)
    if constexpr (sizeof(wchar_t) == 4) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(chars)), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi16(words, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 4), _mm_unpackhi_epi16(words, zero));
        return;
    }
#endif
    for (int i = 0; i < 8; ++i) {
        at[i] = static_cast<wchar_t>((chars >> (8 * i)) & 0xFF);
    }
}

// Exactly `n` (at least 1) digits of v (which has at most n), zero-padded. Writes eight
// characters whatever n is, when n is at most eight: every place a number goes has room for that.
[[gnu::always_inline]] inline void putDigits(wchar_t* at, int n, std::uint64_t v) {
    if (n <= 8) {
        storeEight(at, eightDigits(static_cast<std::uint32_t>(v)) >> (8 * (8 - n)));
    } else {
        putDigitsBackward(at, at + n, v);
    }
}

// v / 10^p and v / (12 * 10^p) for the precisions, by constants the compiler turns into
// multiplications.
template <std::uint64_t D>
[[gnu::always_inline]] inline std::uint64_t divide(std::uint64_t v) {
    return v <= 0xFFFFFFFFu && D <= 0xFFFFFFFFu
               ? static_cast<std::uint32_t>(v) / static_cast<std::uint32_t>(D)
               : v / D;
}
template <std::uint64_t Unit>
[[gnu::always_inline]] inline std::uint64_t divideByPow10(std::uint64_t v, int p) {
    switch (p) {
        case 0:
            return divide<Unit>(v);
        case 1:
            return divide<Unit * 10>(v);
        case 2:
            return divide<Unit * 100>(v);
        case 3:
            return divide<Unit * 1000>(v);
        case 4:
            return divide<Unit * 10000>(v);
        case 5:
            return divide<Unit * 100000>(v);
        case 6:
            return divide<Unit * 1000000>(v);
        case 7:
            return divide<Unit * 10000000>(v);
        default:
            return divide<Unit * 100000000>(v);
    }
}

// The text being written, at a place with room for kBufSize characters.
class Text {
  public:
    explicit Text(wchar_t* out) : begin_(out), p_(out) {}
    void put(char c) { *p_++ = static_cast<wchar_t>(static_cast<unsigned char>(c)); }
    void put(const char* s, int len) {
        for (int i = 0; i < len; ++i) {
            put(s[i]);
        }
    }
    void put(const char* s) {
        while (*s != '\0') {
            put(*s++);
        }
    }
    // Unsigned integer, left-padded with zeros to `width` digits.
    void putUint(std::uint64_t v, int width = 1) {
        const int n = std::max(width, digitCount(v));
        putDigits(p_, n, v);
        p_ += n;
    }
    // A count of steps of 10^-decimals as a fixed-point number, its whole part at least
    // `wholeWidth` digits.
    void putFixed(std::uint64_t steps, int decimals, int wholeWidth = 1);
    std::size_t size() const { return static_cast<std::size_t>(p_ - begin_); }

  private:
    wchar_t* begin_;
    wchar_t* p_;
};

[[gnu::always_inline]] inline void Text::putFixed(std::uint64_t steps, int decimals, int wholeWidth) {
    if (decimals == 0) {
        putUint(steps, wholeWidth);
        return;
    }
    const int n = std::max(decimals + wholeWidth, digitCount(steps));
    if (n <= 7) {
        // All the digits in one word, the point let in between the whole part and the decimals:
        // one conversion and one store for the lot.
        const std::uint64_t digits = eightDigits(static_cast<std::uint32_t>(steps)) >> (8 * (8 - n));
        const int whole = n - decimals;
        const std::uint64_t wholeBytes = (std::uint64_t{1} << (8 * whole)) - 1;
        storeEight(
            p_, (digits & wholeBytes) | (std::uint64_t{'.'} << (8 * whole)) | ((digits & ~wholeBytes) << 8));
        p_ += n + 1;
        return;
    }
    const std::uint64_t whole = divideByPow10<1>(steps, decimals);
    putUint(whole, wholeWidth);
    put('.');
    putDigits(p_, decimals, steps - whole * kPow10[static_cast<std::size_t>(decimals)]);
    p_ += decimals;
}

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

void putInches(Text& t, int inches, bool joined) {
    t.put(joined ? "'" : "'-");
    if (inches >= 10) {
        t.put('1');
    }
    t.put(static_cast<char>('0' + inches % 10));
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
    putInches(t, inches, joined);
}

// A scaled magnitude 0 <= y < 2^51 rounded to the nearest whole number by the addition of 2^52,
// whose sum has no bits below the units: no conversion to an integer and back on the way. Gives
// the whole number, and how far y lies from it (exactly, in [-1/2, 1/2]).
[[gnu::always_inline]] inline std::uint64_t nearestWhole(double y, double& off) {
    const double shifted = y + 0x1p52;
    off = y - (shifted - 0x1p52);
    return std::bit_cast<std::uint64_t>(shifted) - std::bit_cast<std::uint64_t>(0x1p52);
}

void putExponent(Text& t, int exp) {
    t.put('E');
    t.put(exp < 0 ? '-' : '+');
    t.putUint(static_cast<std::uint64_t>(exp < 0 ? -exp : exp), 2);
}

// The p + 1 significant digits of a magnitude (0 < mag) and their exponent, by one scaling
// with an exact power of ten. False when the power is out of reach or near a tie.
[[gnu::always_inline]] inline bool scientificFast(double mag, int p, std::uint64_t& digits, int& exp) {
    const auto bits = std::bit_cast<std::uint64_t>(mag);
    const int biased = static_cast<int>(bits >> 52);
    if (biased == 0) {
        return false;  // subnormal
    }
    // 10^k <= 2^e <= mag: k is the exponent or one below it.
    int k = ((biased - 1023) * 78913) >> 18;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int s = p - k;
        if (s < -22 || s > 22) {
            return false;
        }
        const double y =
            s >= 0 ? mag * kPow10d[static_cast<std::size_t>(s)] : mag / kPow10d[static_cast<std::size_t>(-s)];
        if (y >= kPow10d[static_cast<std::size_t>(p) + 1]) {
            ++k;
            continue;
        }
        double off = 0;
        digits = nearestWhole(y, off);  // y < 10^9
        if (!(0.5 - std::fabs(off) > y * 0x1p-48)) {
            return false;  // near a tie
        }
        if (digits == kPow10[static_cast<std::size_t>(p) + 1]) {
            digits = kPow10[static_cast<std::size_t>(p)];
            ++k;
        }
        exp = k;
        return digits >= kPow10[static_cast<std::size_t>(p)];
    }
    return false;
}

[[gnu::noinline]] std::size_t scientificExact(wchar_t* out, double mag, bool negative, int p) {
    Text t(out);
    if (negative && mag != 0.0) {
        t.put('-');
    }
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
    t.put(m[0]);
    if (p > 0) {
        t.put('.');
        t.put(m + 1, p);
    }
    putExponent(t, exp);
    return t.size();
}

std::size_t scientific(wchar_t* out, double mag, bool negative, int p, bool fast) {
    std::uint64_t digits = 0;
    int exp = 0;
    if (!fast || (mag != 0.0 && !scientificFast(mag, p, digits, exp))) {
        return scientificExact(out, mag, negative, p);
    }
    Text t(out);
    if (negative && mag != 0.0) {
        t.put('-');
    }
    t.putFixed(digits, p);
    putExponent(t, exp);
    return t.size();
}

// roundFixed with integers: the product value * 10^p rounds the same way as the shortest
// decimal would unless it lies within a few ulps of a tie, which is decided apart.
[[gnu::always_inline]] inline bool roundFixedFast(double mag, int p, std::uint64_t& steps) {
    const double y = mag * kPow10d[static_cast<std::size_t>(p)];
    if (!(y < 0x1p46)) {
        return false;
    }
    double off = 0;
    const std::uint64_t nearest = nearestWhole(y, off);
    if (0.5 - std::fabs(off) > y * 0x1p-48) {
        steps = nearest;  // clear of the tie between two steps
        return true;
    }
    const std::uint64_t w = off < 0 ? nearest - 1 : nearest;
    // Near the tie t = (w + 1/2) / 10^p, while the double's ulp is far below a step's tenth
    // (y < 2^46), the shortest decimal is t itself when t reads back as this double, and
    // otherwise lies on the double's side of t: so it rounds up exactly when the double is at
    // least t's own double, which one correctly rounded division gives.
    const double tie = static_cast<double>(2 * w + 1) / (2.0 * kPow10d[static_cast<std::size_t>(p)]);
    steps = w + (mag >= tie ? 1 : 0);
    return true;
}

[[gnu::noinline]] std::size_t decimalOrFeetExact(wchar_t* out, double mag, bool negative, int p, bool feet,
                                                 bool joined) {
    Text t(out);
    char digits[kBufSize];
    const int n = roundFixed(mag, p, digits);
    const int intLen = n - p;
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
    return t.size();
}

std::size_t decimalOrFeet(wchar_t* out, double mag, bool negative, int p, bool feet, bool joined, bool fast) {
    std::uint64_t steps = 0;
    if (!fast || !roundFixedFast(mag, p, steps)) {
        return decimalOrFeetExact(out, mag, negative, p, feet, joined);
    }
    Text t(out);
    if (negative && steps != 0) {
        t.put('-');
    }
    if (!feet) {
        t.putFixed(steps, p);
        return t.size();
    }
    const std::uint64_t foot = divideByPow10<12>(steps, p);
    t.putUint(foot);
    t.put(joined ? "'" : "'-");
    t.putFixed(steps - foot * 12 * kPow10[static_cast<std::size_t>(p)], p);
    t.put('"');
    return t.size();
}

// Whole units and a reduced fraction down to 1/2^p, rounded half away from zero.
std::size_t fractional(wchar_t* out, double mag, bool negative, int p, bool feet, bool joined) {
    Text t(out);
    std::uint64_t num = 0;
    std::uint64_t den = std::uint64_t{1} << p;
    if (mag >= kWholeFrom) {
        if (negative) {
            t.put('-');
        }
        char whole[kBufSize];
        auto r = std::to_chars(whole, whole + sizeof whole, mag, std::chars_format::fixed, 0);
        putWhole(t, whole, static_cast<int>(r.ptr - whole), feet, joined);
    } else {
        // Exact: scaling by a power of two, and half away from zero by the fraction left over.
        const double y = mag * static_cast<double>(den);
        auto steps = static_cast<std::uint64_t>(y);
        steps += y - static_cast<double>(steps) >= 0.5 ? 1 : 0;
        if (negative && steps != 0) {
            t.put('-');
        }
        num = steps & (den - 1);
        const std::uint64_t whole = steps >> p;
        if (feet) {
            t.putUint(whole / 12);
            putInches(t, static_cast<int>(whole % 12), joined);
        } else {
            t.putUint(whole);
        }
    }
    if (num != 0) {
        const int twos = std::countr_zero(num);
        num >>= twos;
        den >>= twos;
        t.put(joined ? '-' : ' ');
        t.putUint(num);
        t.put('/');
        t.putUint(den);
    }
    if (feet) {
        t.put('"');
    }
    return t.size();
}

// Angles come from radians through a multiplication, so a value typed exactly on a tie may
// arrive an ulp or two below it; a few ulps of tolerance keep rounding half away from zero
// as the user sees it. `y` is not negative and well below 2^63.
std::uint64_t roundUnits(double y) {
    // Through a signed integer, which x86 converts in one instruction, where an unsigned one
    // takes a test and a branch; y is well inside either.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(y + 0.5 + y * 0x1p-50));
}

// The angle brought into [0, full).
double intoTurn(double x, double full) {
    if (x >= 0.0 && x < full) {
        return x;  // what fmod would answer, without its cost
    }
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
    return static_cast<double>(static_cast<std::int64_t>(steps)) >= full * perUnit ? 0 : steps;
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
    return 3600 * kPow10[static_cast<std::size_t>(p <= 4 ? 0 : p - 4)];
}

template <int P>
void putDmsAt(Text& t, std::uint64_t steps) {
    if constexpr (P == 0) {
        t.putUint(steps);
        t.put('d');
    } else if constexpr (P <= 2) {
        t.putUint(steps / 60);
        t.put('d');
        t.putUint(steps % 60, 2);
        t.put('\'');
    } else {
        constexpr int kDecimals = P <= 4 ? 0 : P - 4;
        constexpr std::uint64_t kPerMin = 60 * kPow10[kDecimals];
        constexpr std::uint64_t kPerDeg = 60 * kPerMin;
        const std::uint64_t deg = steps / kPerDeg;
        std::uint64_t rest = steps - deg * kPerDeg;
        t.putUint(deg);
        t.put('d');
        const std::uint64_t min = rest / kPerMin;
        rest -= min * kPerMin;
        t.putUint(min, 2);
        t.put('\'');
        t.putFixed(rest, kDecimals, 2);
        t.put('"');
    }
}

void putDms(Text& t, std::uint64_t steps, int p) {
    switch (p) {
        case 0:
            return putDmsAt<0>(t, steps);
        case 1:
        case 2:
            return putDmsAt<2>(t, steps);
        case 3:
        case 4:
            return putDmsAt<4>(t, steps);
        case 5:
            return putDmsAt<5>(t, steps);
        case 6:
            return putDmsAt<6>(t, steps);
        case 7:
            return putDmsAt<7>(t, steps);
        default:
            return putDmsAt<8>(t, steps);
    }
}

std::size_t surveyor(wchar_t* out, double degrees, int p, bool joined) {
    const std::uint64_t perDeg = dmsStepsPerDegree(p);
    const std::uint64_t steps = turnSteps(degrees, 360.0, static_cast<double>(perDeg));
    const std::uint64_t quarter = 90 * perDeg;
    const std::uint64_t q =
        (steps >= quarter ? 1 : 0) + (steps >= 2 * quarter ? 1 : 0) + (steps >= 3 * quarter ? 1 : 0);
    const std::uint64_t within = steps - q * quarter;
    Text t(out);
    if (within == 0) {
        t.put("ENWS"[q]);
        return t.size();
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
    return t.size();
}

// ---- reading ----

bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// A number too long for the quick path, read by the standard library.
[[gnu::noinline]] bool slowNumber(const wchar_t* from, const wchar_t* to, double& value) {
    char buf[kBufSize + 8];
    const auto n = static_cast<std::size_t>(to - from);
    if (n > kBufSize || !win32::detail::narrowPrintable(std::wstring_view(from, n), buf)) {
        return false;
    }
    auto r = std::from_chars(buf, buf + n, value);
    return r.ec == std::errc() && r.ptr == buf + n && std::isfinite(value);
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
    [[gnu::always_inline]] bool number(bool withExponent, double& value, bool& whole) {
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
[[gnu::always_inline]] inline bool dmsRest(Reader& r, double degrees, bool degreesWhole, double& out) {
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

// A bearing's direction in degrees counterclockwise from east, from its amount (at most 90).
[[gnu::always_inline]] inline double bearingDegrees(bool north, bool east, double amount) {
    const double base = north ? 90.0 : 270.0;
    const double out = (north == east) ? base - amount : base + amount;
    return out >= 360.0 ? out - 360.0 : out;
}

// The mark after an angle's number, and the angle in radians by it: without one, the number is
// in the units in force.
enum class AngleMark { None, Degrees, Grads, Radians };
[[gnu::always_inline]] inline double radiansOf(double amount, AngleMark mark, AngularUnitsType units) {
    if (mark == AngleMark::Grads || (mark == AngleMark::None && units == AngularUnitsType::Grads)) {
        return amount * kRadPerGrad;
    }
    if (mark == AngleMark::Radians || (mark == AngleMark::None && units == AngularUnitsType::Radians)) {
        return amount;
    }
    return amount * kRadPerDeg;
}

// A bearing after its first letter: "N" alone, or an angle in degrees and "E" or "W".
// Answers the direction in degrees counterclockwise from east.
[[gnu::always_inline]] inline bool bearing(Reader& r, bool north, double& out) {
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
    out = bearingDegrees(north, east, amount);
    return true;
}

// The angle in `text`, in radians.
[[gnu::always_inline]] inline bool readAngle(std::wstring_view text, AngularUnitsType units,
                                             double& radians) {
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
        const AngleMark mark = r.take(L'D')   ? AngleMark::Degrees
                               : r.take(L'G') ? AngleMark::Grads
                               : r.take(L'R') ? AngleMark::Radians
                                              : AngleMark::None;
        if (mark == AngleMark::Degrees && !dmsRest(r, amount, whole, amount)) {
            return false;
        }
        radians = radiansOf(amount, mark, units);
        if (negative) {
            radians = -radians;
        }
    }
    r.skipBlanks();
    return r.atEnd();
}

// An unsigned amount of a length: a number, whole units with a fraction after a blank or a dash,
// or a fraction alone. `exponent` allows the scientific form.
[[gnu::always_inline]] inline bool lengthAmount(Reader& r, bool exponent, double& out) {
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

[[gnu::always_inline]] inline bool readLength(std::wstring_view text, double& length) {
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

// ---- the usual shapes, in one pass ----
//
// An angle or a length as the formatter writes it and as people mostly type it ("45d30'15\"",
// "N 44d29'45\" E", "4'-3 1/2\"", "15.5") is read here in one pass over the text, with the same
// arithmetic as the full reader above. Anything else, or anything odd in these (a sign, an
// exponent, blanks in other places, a number too long), is not taken here but left to the full
// reader, which also gives every refusal: a quick shape only ever answers what the full reader
// answers.
class Quick {
  public:
    explicit Quick(std::wstring_view s) : p_(s.data()), end_(s.data() + s.size()) {}
    bool atEnd() const { return p_ == end_; }
    // The next character is `c` (a mark, not a letter), taken.
    bool mark(wchar_t c) {
        if (p_ == end_ || *p_ != c) {
            return false;
        }
        ++p_;
        return true;
    }
    // The next character is the letter `lower` in either case, taken.
    bool letter(wchar_t lower) {
        if (p_ == end_ || (*p_ | 0x20) != lower) {
            return false;
        }
        ++p_;
        return true;
    }
    void blanks() {
        while (p_ != end_ && (*p_ == L' ' || *p_ == L'\t')) {
            ++p_;
        }
    }
    bool digitNext() const { return p_ != end_ && static_cast<std::uint32_t>(*p_ - L'0') < 10; }
    // An unsigned number without an exponent, as Reader::number reads one of at most 15 digits;
    // false for anything it would read otherwise (no digits, more digits, an exponent after it
    // when `exponentMayFollow`).
    [[gnu::always_inline]] bool number(bool exponentMayFollow, double& value, bool& whole) {
        const wchar_t* q = p_;
        std::uint64_t m = 0;
        // Most whole parts have one or two digits: those two without the loop.
        if (std::uint32_t d = 0; q != end_ && (d = static_cast<std::uint32_t>(*q - L'0')) < 10) {
            m = d;
            ++q;
            if (q != end_ && (d = static_cast<std::uint32_t>(*q - L'0')) < 10) {
                m = m * 10 + d;
                for (++q; q != end_ && (d = static_cast<std::uint32_t>(*q - L'0')) < 10; ++q) {
                    m = m * 10 + d;
                }
            }
        }
        auto digits = q - p_;
        std::ptrdiff_t decimals = 0;
        whole = true;
        if (q != end_ && *q == L'.') {
            whole = false;
            const wchar_t* first = ++q;
            for (std::uint32_t d = 0; q != end_ && (d = static_cast<std::uint32_t>(*q - L'0')) < 10; ++q) {
                m = m * 10 + d;
            }
            decimals = q - first;
            digits += decimals;
        }
        if (digits == 0 || digits > 15 || (exponentMayFollow && q != end_ && (*q | 0x20) == L'e')) {
            return false;
        }
        const auto v = static_cast<double>(m);
        value = decimals == 0 ? v : v / static_cast<double>(kPow10[static_cast<std::size_t>(decimals)]);
        p_ = q;
        return true;
    }

  private:
    const wchar_t* p_;
    const wchar_t* end_;
};

// After the "d" of degrees: nothing, or whole minutes and "'", then seconds and '"' or nothing.
[[gnu::always_inline]] inline bool quickDmsRest(Quick& q, double degrees, bool degreesWhole, double& out) {
    out = degrees;
    if (!q.digitNext()) {
        return true;
    }
    double minutes = 0;
    double seconds = 0;
    bool minutesWhole = false;
    bool secondsWhole = false;
    if (!degreesWhole || !q.number(false, minutes, minutesWhole) || minutes >= 60.0 || !q.mark(L'\'')) {
        return false;
    }
    if (q.digitNext() &&
        (!minutesWhole || !q.number(false, seconds, secondsWhole) || seconds >= 60.0 || !q.mark(L'"'))) {
        return false;
    }
    out += (minutes * 60.0 + seconds) * (1.0 / 3600.0);
    return true;
}

// False when the text is not one of the usual shapes of an angle.
[[gnu::always_inline]] inline bool quickAngle(std::wstring_view text, AngularUnitsType units,
                                              double& radians) {
    Quick q(text);
    double amount = 0;
    bool whole = false;
    if (q.letter(L'n') || q.letter(L's')) {
        const bool north = (text[0] | 0x20) == L'n';
        q.blanks();
        if (!q.number(true, amount, whole) || (q.letter(L'd') && !quickDmsRest(q, amount, whole, amount))) {
            return false;
        }
        q.blanks();
        const bool east = q.letter(L'e');
        if ((!east && !q.letter(L'w')) || !q.atEnd() || amount > 90.0) {
            return false;
        }
        radians = bearingDegrees(north, east, amount) * kRadPerDeg;
        return true;
    }
    if (!q.number(true, amount, whole)) {
        return false;
    }
    const AngleMark mark = q.letter(L'd')   ? AngleMark::Degrees
                           : q.letter(L'g') ? AngleMark::Grads
                           : q.letter(L'r') ? AngleMark::Radians
                                            : AngleMark::None;
    if (mark == AngleMark::Degrees && !quickDmsRest(q, amount, whole, amount)) {
        return false;
    }
    radians = radiansOf(amount, mark, units);
    return q.atEnd();
}

// Inches after the feet: a number, whole ones with a fraction after a blank or a dash, then '"'
// or nothing.
[[gnu::always_inline]] inline bool quickInches(Quick& q, double& inches) {
    bool whole = false;
    if (!q.number(false, inches, whole)) {
        return false;
    }
    if (whole && (q.mark(L' ') || q.mark(L'-'))) {
        double num = 0;
        double den = 0;
        bool numWhole = false;
        bool denWhole = false;
        if (!q.number(false, num, numWhole) || !numWhole || !q.mark(L'/') ||
            !q.number(false, den, denWhole) || !denWhole || den == 0.0) {
            return false;
        }
        inches = inches + num / den;
    }
    q.mark(L'"');
    return q.atEnd();
}

// False when the text is not one of the usual shapes of a length.
[[gnu::always_inline]] inline bool quickLength(std::wstring_view text, double& length) {
    Quick q(text);
    double amount = 0;
    bool whole = false;
    if (!q.number(true, amount, whole)) {
        return false;
    }
    if (q.mark(L'\'')) {
        double inches = 0;
        if (!q.atEnd()) {
            q.mark(L'-');
            if (!quickInches(q, inches)) {
                return false;
            }
        }
        amount = amount * 12.0 + inches;
    } else {
        q.mark(L'"');
        if (!q.atEnd()) {
            return false;
        }
    }
    length = amount;
    return std::isfinite(length);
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

// The length at `out` (room for kBufSize); 0 when refused.
std::size_t writeLength(wchar_t* out, double value, LinearUnitsType units, int precision, int unitMode,
                        bool fast) {
    if (!std::isfinite(value) || precision < 0) {
        return 0;
    }
    const int p = std::min(precision, kMaxPrecision);
    const bool negative = std::signbit(value);
    const double mag = std::fabs(value);
    const bool joined = unitMode != 0;
    switch (units) {
        case LinearUnitsType::Scientific:
            return scientific(out, mag, negative, p, fast);
        case LinearUnitsType::Decimal:
            return decimalOrFeet(out, mag, negative, p, false, joined, fast);
        case LinearUnitsType::FeetDecimalInches:
            return decimalOrFeet(out, mag, negative, p, true, joined, fast);
        case LinearUnitsType::FeetFractionalInches:
            return fractional(out, mag, negative, p, true, joined);
        case LinearUnitsType::Fractional:
            return fractional(out, mag, negative, p, false, joined);
    }
    return 0;
}

std::size_t writeAngle(wchar_t* out, double radians, AngularUnitsType units, int precision, int unitMode,
                       double angBase) {
    const double shown = radians - angBase;
    if (!std::isfinite(shown) || !std::isfinite(angBase) || precision < 0 || !isAngularUnitsType(units)) {
        return 0;
    }
    const int p = std::min(precision, kMaxPrecision);
    // Into the turn in the shown units; a difference too large to scale is turned first.
    auto inUnits = [shown](double perRadian, double full) {
        const double x = shown * perRadian;
        return intoTurn(std::isfinite(x) ? x : intoTurn(shown, kTwoPi) * perRadian, full);
    };
    const auto decimalSteps = kPow10d[static_cast<std::size_t>(p)];
    Text t(out);
    switch (units) {
        case AngularUnitsType::DecimalDegrees:
            t.putFixed(turnSteps(inUnits(kDegPerRad, 360.0), 360.0, decimalSteps), p);
            break;
        case AngularUnitsType::DegreesMinutesSeconds: {
            const auto perDeg = dmsStepsPerDegree(p);
            putDms(t, turnSteps(inUnits(kDegPerRad, 360.0), 360.0, static_cast<double>(perDeg)), p);
            break;
        }
        case AngularUnitsType::Grads:
            t.putFixed(turnSteps(inUnits(kGradPerRad, 400.0), 400.0, decimalSteps), p);
            t.put('g');
            break;
        case AngularUnitsType::Radians:
            t.putFixed(turnSteps(intoTurn(shown, kTwoPi), kTwoPi, decimalSteps), p);
            t.put('r');
            break;
        case AngularUnitsType::SurveyorBearing:
            return surveyor(out, inUnits(kDegPerRad, 360.0), p, unitMode != 0);
    }
    return t.size();
}

// The text written at a local buffer and copied into `out`, for a text that may not fit; 0
// when refused or when it does not fit.
template <class Write>
[[gnu::noinline]] std::size_t viaLocal(std::span<wchar_t> out, Write write) {
    wchar_t local[kBufSize];
    const std::size_t n = write(local);
    if (n > out.size()) {
        return 0;
    }
    std::copy(local, local + n, out.data());
    return n;
}

// Below this magnitude a length has at most 16 whole digits, and any form fits in kShortText.
constexpr double kShortLength = 1e15;
constexpr std::size_t kShortText = 64;

// The commonest length, a plain decimal of at most eight digits and seven decimals, in one pass
// without the general machinery; 0 when it is not that case, for the general path to write. A
// value that is not finite fails the first comparison. Made for each precision, so that where
// the point goes is known when it is compiled.
template <int P>
[[gnu::always_inline]] inline std::size_t plainDecimalAt(wchar_t* out, double value) {
    const double mag = std::fabs(value);
    std::uint64_t steps = 0;
    if (!(mag * kPow10d[P] < 99999999.0) || !roundFixedFast(mag, P, steps)) {
        return 0;
    }
    // Eight digits with leading zeros (the first in the lowest byte) and the point let in where
    // the precision puts it, whatever the number; the last digit, pushed out of the word by the
    // point, goes after it on its own. Then the leading zeros are shifted out, all but the one
    // before the point.
    const std::uint64_t padded = eightDigits(static_cast<std::uint32_t>(steps));
    std::uint64_t withPoint = padded;
    if constexpr (P != 0) {
        constexpr std::uint64_t kWhole = (std::uint64_t{1} << (8 * (8 - P))) - 1;
        withPoint = (padded & kWhole) | (std::uint64_t{'.'} << (8 * (8 - P))) | ((padded & ~kWhole) << 8);
    }
    const int zeros =
        std::min(std::countr_zero((padded - 0x3030303030303030ULL) | (std::uint64_t{1} << 63)) >> 3, 7 - P);
    out[0] = L'-';
    const std::size_t sign = std::signbit(value) && steps != 0 ? 1 : 0;
    wchar_t* at = out + sign;
    storeEight(at, withPoint >> (8 * zeros));
    // Without decimals this lands just after the text, where the caller's buffer has room.
    at[8 - zeros] = static_cast<wchar_t>(padded >> 56);
    return sign + static_cast<std::size_t>(8 - zeros) + (P == 0 ? 0 : 1);
}

[[gnu::always_inline]] inline std::size_t plainDecimal(wchar_t* out, double value, int precision) {
    switch (precision) {
        case 0:
            return plainDecimalAt<0>(out, value);
        case 1:
            return plainDecimalAt<1>(out, value);
        case 2:
            return plainDecimalAt<2>(out, value);
        case 3:
            return plainDecimalAt<3>(out, value);
        case 4:
            return plainDecimalAt<4>(out, value);
        case 5:
            return plainDecimalAt<5>(out, value);
        case 6:
            return plainDecimalAt<6>(out, value);
        case 7:
            return plainDecimalAt<7>(out, value);
        default:
            return 0;
    }
}

// Any length at `out`, the local buffer standing in where the text may not fit.
[[gnu::noinline]] std::size_t anyLengthInto(std::span<wchar_t> out, double value, LinearUnitsType units,
                                            int precision, int unitMode) {
    if (out.size() >= kBufSize || (out.size() >= kShortText && std::fabs(value) < kShortLength)) {
        return writeLength(out.data(), value, units, precision, unitMode, true);
    }
    return viaLocal(out,
                    [&](wchar_t* at) { return writeLength(at, value, units, precision, unitMode, true); });
}

}  // namespace

std::size_t formatLengthInto(std::span<wchar_t> out, double value, LinearUnitsType units, int precision,
                             int unitMode) {
    if (units == LinearUnitsType::Decimal && out.size() >= kShortText) {
        if (const std::size_t n = plainDecimal(out.data(), value, precision); n != 0) {
            return n;
        }
    }
    return anyLengthInto(out, value, units, precision, unitMode);
}

std::size_t formatAngleInto(std::span<wchar_t> out, double radians, AngularUnitsType units, int precision,
                            int unitMode, double angBase) {
    // An angle is never longer than a bearing: "N 359d59'59.9999\" E".
    if (out.size() >= kShortText) {
        return writeAngle(out.data(), radians, units, precision, unitMode, angBase);
    }
    return viaLocal(
        out, [&](wchar_t* at) { return writeAngle(at, radians, units, precision, unitMode, angBase); });
}

std::optional<std::wstring> formatLength(double value, LinearUnitsType units, int precision, int unitMode) {
    wchar_t text[kBufSize];
    const std::size_t n = writeLength(text, value, units, precision, unitMode, true);
    return n == 0 ? std::nullopt : std::optional<std::wstring>(std::in_place, text, n);
}

std::optional<std::wstring> formatAngle(double radians, AngularUnitsType units, int precision, int unitMode,
                                        double angBase) {
    wchar_t text[kBufSize];
    const std::size_t n = writeAngle(text, radians, units, precision, unitMode, angBase);
    return n == 0 ? std::nullopt : std::optional<std::wstring>(std::in_place, text, n);
}

std::size_t detail::formatLengthExactInto(std::span<wchar_t> out, double value, LinearUnitsType units,
                                          int precision, int unitMode) {
    return viaLocal(out,
                    [&](wchar_t* at) { return writeLength(at, value, units, precision, unitMode, false); });
}

bool detail::parseLengthFullInto(double& out, std::wstring_view text) {
    double length = 0;
    if (!readLength(text, length)) {
        return false;
    }
    out = length;
    return true;
}

bool detail::parseAngleFullInto(double& out, std::wstring_view text, AngularUnitsType units, double angBase) {
    double radians = 0;
    if (!isAngularUnitsType(units) || !std::isfinite(angBase) || !readAngle(text, units, radians) ||
        !std::isfinite(radians + angBase)) {
        return false;
    }
    out = radians + angBase;
    return true;
}

bool parseLengthInto(double& out, std::wstring_view text) {
    double length = 0;
    if (!quickLength(text, length) && !readLength(text, length)) {
        return false;
    }
    out = length;
    return true;
}

bool parseAngleInto(double& out, std::wstring_view text, AngularUnitsType units, double angBase) {
    double radians = 0;
    if (!isAngularUnitsType(units) || !std::isfinite(angBase) ||
        (!quickAngle(text, units, radians) && !readAngle(text, units, radians))) {
        return false;
    }
    const double result = radians + angBase;
    if (!std::isfinite(result)) {
        return false;
    }
    out = result;
    return true;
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
