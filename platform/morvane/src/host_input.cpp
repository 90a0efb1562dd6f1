// The input functions: each prints its prompt, reads an answer from the current user interface
// and asks again, with a message of the host's own, until it gets an answer it can take.
#include "host_internal.h"

#include <morvane/conversions.h>
#include <morvane/host_faults.h>
#include <morvane/host_state.h>
#include <morvane/point_request.h>
#include <win32/text.h>

#include <win32/ui.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using win32::readDecimalInt32;
using win32::readDecimalReal;
using win32::trimBlanks;

// The settings for one coming request. They are stored by mvedInitGet and used up by the next
// request function, whether that succeeds or not.
struct PendingRequest {
    int flags = 0;
    std::wstring keywords;
};

// What mvedInitGet set; the next request takes it.
PendingRequest& pending() {
    static PendingRequest request;
    return request;
}

// A moved-from string has no promised content, so the slot is reset explicitly. Without that, old
// keywords could leak into a later request.
PendingRequest takePending() {
    PendingRequest request = std::move(pending());
    pending() = PendingRequest();
    return request;
}

// One answer from the user: nullopt for a cancel (^C) or the end of input.
std::optional<std::wstring> readAnswer(const wchar_t* prompt) {
    auto line = win32::currentUserInterface().readLine(prompt != nullptr ? prompt : L"");
    // Compared as the two typed characters ^ and C, blanks around them aside. An empty line is not
    // a cancel: it comes back as an empty string.
    if (!line || trimBlanks(*line) == L"^C") {
        return std::nullopt;
    }
    return std::wstring(trimBlanks(*line));
}

// An answer not taken is a refused line, as an unknown command is: a script stops there rather
// than feeding its next lines, meant for something else, to the question asked again.
void complain(std::wstring_view message) {
    win32::currentUserInterface().write(std::wstring(message) + L"\n");
    morvane::refuseLine(std::wstring(message));
}

// Asks until `take` answers a result for what was typed (it complains itself when it cannot);
// the end of input or a cancel answers MVRT_CAN, an empty answer MVRT_NONE.
template <class Take>
int askUntilTaken(const wchar_t* prompt, Take&& take) {
    while (true) {
        const auto answer = readAnswer(prompt);
        if (!answer) {
            return MVRT_CAN;
        }
        if (answer->empty()) {
            return MVRT_NONE;
        }
        // The test is whether a status is present, not whether it is nonzero, so any status value
        // ends the loop. An absent one means that the message was already given and the prompt is
        // printed again.
        if (const std::optional<int> status = take(*answer)) {
            return *status;
        }
    }
}

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// "x,y" (a third coordinate is allowed and ignored).
std::optional<Point> parsePoint(std::wstring_view text) {
    std::vector<double> parts;
    while (true) {
        const auto comma = text.find(L',');
        // When there is no comma, the count is npos and substr takes the rest of the text.
        const auto value = readDecimalReal(trimBlanks(text.substr(0, comma)));
        if (!value) {
            return std::nullopt;
        }
        parts.push_back(*value);
        if (comma == std::wstring_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    // A third coordinate must still be a readable number, though it is dropped: "1,2,3" gives
    // (1,2), while "1" and "1,2,3,4" are refused.
    if (parts.size() < 2 || parts.size() > 3) {
        return std::nullopt;
    }
    return Point{parts[0], parts[1]};
}

// The keyword list "local keywords _global keywords": local keyword i stands for global
// keyword i; without an underscore part the local keywords are their own globals.
struct Keywords {
    std::vector<std::wstring> local;
    std::vector<std::wstring> global;

    // "Yes No _Ja Nein" gives the local words Yes and No and the global words Ja and Nein. The
    // first word with an underscore starts the global part and loses that underscore; an
    // underscore standing alone starts it without adding a word.
    explicit Keywords(std::wstring_view list) {
        bool inGlobal = false;
        while (true) {
            const auto start = list.find_first_not_of(L" \t");
            if (start == std::wstring_view::npos) {
                break;
            }
            list.remove_prefix(start);
            // For the last word no blank is found and the result is npos; the minimum turns that
            // into the remaining length.
            const auto end = std::min(list.find_first_of(L" \t"), list.size());
            std::wstring_view word = list.substr(0, end);
            list.remove_prefix(end);
            if (!inGlobal && word.starts_with(L'_')) {
                inGlobal = true;
                word.remove_prefix(1);
                if (word.empty()) {
                    continue;
                }
            }
            (inGlobal ? global : local).emplace_back(word);
        }
        if (!inGlobal) {
            global = local;
        }
    }

    // When the global part is shorter than the local one, the local word stands in for its missing
    // partner.
    const std::wstring& globalOf(std::size_t i) const { return i < global.size() ? global[i] : local[i]; }

    // The upper-case letters of a keyword as written: "Yes" -> "Y".
    static std::wstring abbreviation(std::wstring_view keyword) {
        // Only the letters A to Z count, wherever they stand: "eXit" gives "X".
        std::wstring out;
        for (wchar_t c : keyword) {
            if (c >= L'A' && c <= L'Z') {
                out += c;
            }
        }
        return out;
    }

    // The whole word or exactly its capitals, in any case: "Yes" is matched by "yes" and "y" but
    // not by "ye".
    static bool matches(std::wstring_view typed, std::wstring_view keyword) {
        if (win32::equalAsciiNoCase(typed, keyword)) {
            return true;
        }
        const std::wstring abbr = abbreviation(keyword);
        // A keyword without capitals has no abbreviation. The check keeps an empty typed text from
        // matching it.
        return !abbr.empty() && win32::equalAsciiNoCase(typed, abbr);
    }

    // The global keyword that the typed text chooses.
    std::optional<std::wstring> choose(std::wstring_view typed) const {
        // A typed underscore asks for the global words only; without it only the local words are
        // searched. In both lists the first match wins, so the order decides between keywords with
        // the same abbreviation.
        if (typed.starts_with(L'_')) {
            typed.remove_prefix(1);
            for (const auto& g : global) {
                if (matches(typed, g)) {
                    return g;
                }
            }
            return std::nullopt;
        }
        for (std::size_t i = 0; i < local.size(); ++i) {
            if (matches(typed, local[i])) {
                return globalOf(i);
            }
        }
        return std::nullopt;
    }
};

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// atan2 answers from -pi to pi, and negative angles are moved up by a full turn: from (0,0) to
// (0,-1) gives 3/2 pi rather than -pi/2. A tiny negative angle can round to exactly two pi when
// moved, so that becomes 0 and the result stays below a full turn.
double directionOf(const Point& from, const Point& to) {
    double angle = std::atan2(to.y - from.y, to.x - from.x);
    if (angle < 0.0) {
        angle += kTwoPi;
    }
    return angle >= kTwoPi ? 0.0 : angle;
}

struct Point3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Where "@" counts from, and the keyword a request answered last.
struct InputMemory {
    // Starts at the origin and is changed only by a point that mvedGetPoint accepts.
    Point3 lastPoint;
    std::wstring keyword;
};

InputMemory& memory() {
    static InputMemory m;
    return m;
}

// A direction typed as an angle: read from ANGBASE, turning the way ANGDIR says. A bearing
// ("N 30d E", "W") names its compass direction itself, whatever ANGBASE and ANGDIR are.
std::optional<double> typedDirection(std::wstring_view text) {
    const auto units =
        static_cast<AngularUnitsType>(morvane::detail::intVariable(morvane::detail::Var::AUnits));
    // Parsed with a base of 0, so that ANGBASE and the turning direction are applied once, below.
    const auto fromBase = morvane::parseAngle(text, units, 0.0);
    if (!fromBase) {
        return std::nullopt;
    }
    const std::wstring_view typed = trimBlanks(text);
    if (!typed.empty() && std::wstring_view(L"NSEWnsew").find(typed.front()) != std::wstring_view::npos) {
        return fromBase;
    }
    const double base = morvane::detail::angBase();
    const bool clockwise = morvane::detail::intVariable(morvane::detail::Var::AngDir) == 1;
    // With ANGBASE at 90 degrees, a typed 30 degrees points to 120, or to 60 when clockwise. The
    // sum may fall outside one turn, which does no harm since readPoint uses only its sine and
    // cosine.
    return clockwise ? base - *fromBase : base + *fromBase;
}

// A point as typed; see mvedGetPoint.
std::optional<Point3> readPoint(std::wstring_view text, const Point3& last) {
    text = trimBlanks(text);
    const bool relative = text.starts_with(L'@');
    if (relative) {
        // "@" alone means the last point itself.
        text = trimBlanks(text.substr(1));
        if (text.empty()) {
            return last;
        }
    }
    // Absolute input is treated as an offset from the origin, so the code below serves both forms.
    const Point3 from = relative ? last : Point3{};
    if (const auto lt = text.find(L'<'); lt != std::wstring_view::npos) {
        const auto dist = morvane::parseLength(text.substr(0, lt));
        const auto angle = typedDirection(text.substr(lt + 1));
        // The comma test refuses a mix of the two forms such as "1,2<30".
        if (!dist || !angle || text.substr(0, lt).find(L',') != std::wstring_view::npos) {
            return std::nullopt;
        }
        // The distance lies in the plane and z is kept: with ANGBASE 0, "@5<0" from (1,2,3) gives
        // (6,2,3).
        const Point3 p{from.x + *dist * std::cos(*angle), from.y + *dist * std::sin(*angle), from.z};
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return std::nullopt;
        }
        return p;
    }
    double parts[3] = {0.0, 0.0, 0.0};
    std::size_t n = 0;
    while (true) {
        const auto comma = text.find(L',');
        // Checked before the store, so a fourth coordinate is refused and never written past the
        // end of parts.
        if (n == 3) {
            return std::nullopt;
        }
        const auto value = morvane::parseLength(text.substr(0, comma));
        if (!value) {
            return std::nullopt;
        }
        parts[n++] = *value;
        if (comma == std::wstring_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    if (n < 2) {
        return std::nullopt;
    }
    // From the last point (1,1,5), "@2,3" gives (3,4,5), while a plain "2,3" gives (2,3,0).
    const Point3 p{from.x + parts[0], from.y + parts[1],
                   (n == 3 ? parts[2] : 0.0) + (relative ? from.z : 0.0)};
    // Each part may be finite while the sum overflows, so the result is tested as well.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        return std::nullopt;
    }
    return p;
}

}  // namespace

namespace morvane {
namespace {
std::optional<PointRequest>& pointRequest() {
    static std::optional<PointRequest> request;
    return request;
}
}  // namespace

std::optional<PointRequest> currentPointRequest() {
    return pointRequest();
}

// The earlier request is saved and comes back in the destructor, so scopes may nest as long as
// they end in reverse order.
PointRequestScope::PointRequestScope(PointRequest request) : previous_(pointRequest()) {
    pointRequest() = request;
}

PointRequestScope::~PointRequestScope() {
    pointRequest() = previous_;
}
}  // namespace morvane

namespace morvane::detail {
void clearPendingInput() {
    pending() = PendingRequest();
    memory() = InputMemory();
}
}  // namespace morvane::detail

int mvedInitGet(int flags, const wchar_t* keywords) {
    if (morvane::detail::hostCallFails()) {
        return MVRT_ERROR;
    }
    // The keywords are copied, so the caller's buffer need not live until the request. A second
    // call replaces the first one's settings whole.
    pending() = PendingRequest{flags, keywords != nullptr ? std::wstring(keywords) : std::wstring()};
    return MVRT_NORM;
}

int mvedGetInt(const wchar_t* prompt, int* result) {
    if (morvane::detail::hostCallFails()) {
        // A failed request uses up the pending settings too; otherwise they would apply to the
        // request after it.
        takePending();
        return MVRT_ERROR;
    }
    takePending();
    return askUntilTaken(prompt, [result](const std::wstring& answer) -> std::optional<int> {
        const auto value = readDecimalInt32(answer);
        if (!value) {
            complain(L"Requires an integer value.");
            return std::nullopt;
        }
        if (result != nullptr) {
            *result = *value;
        }
        return MVRT_NORM;
    });
}

int mvedGetKword(const wchar_t* prompt, wchar_t* answer, std::size_t size) {
    const bool fails = morvane::detail::hostCallFails();
    const Keywords keywords(takePending().keywords);
    // Tested only after the pending settings were taken, so they are used up on this path too. A
    // list without local words is an error at once, since no plain answer could be accepted.
    if (fails || answer == nullptr || size == 0 || keywords.local.empty()) {
        return MVRT_ERROR;
    }
    return askUntilTaken(prompt, [&](const std::wstring& typed) -> std::optional<int> {
        const auto chosen = keywords.choose(typed);
        if (!chosen) {
            complain(L"Invalid option keyword.");
            return std::nullopt;
        }
        // The caller gets the global keyword, not what was typed, so its comparisons do not depend
        // on the local words.
        win32::copyToBuffer(*chosen, answer, size);
        return MVRT_NORM;
    });
}

int mvedGetOrient(const double* basePoint, const wchar_t* prompt, double* result) {
    if (morvane::detail::hostCallFails()) {
        takePending();
        return MVRT_ERROR;
    }
    takePending();
    std::optional<Point> first;
    if (basePoint != nullptr) {
        first = Point{basePoint[0], basePoint[1]};
    }
    while (true) {
        morvane::PointRequest asked;
        if (first) {
            asked.baseX = first->x;
            asked.baseY = first->y;
        }
        const auto typed = [&] {
            // The scope ends as soon as the line is read, so the point request is not left
            // standing while the answer is worked on.
            const morvane::PointRequestScope pointAsked(asked);
            return readAnswer(prompt);
        }();
        if (!typed) {
            return MVRT_CAN;
        }
        if (typed->empty()) {
            return MVRT_NONE;
        }
        // Tried before the point, so text that reads as an angle is never taken as coordinates.
        // The units value -1 stands for the current setting.
        if (const auto angle = morvane::detail::readAngle(typed->c_str(), -1);
            angle && std::isfinite(*angle)) {
            if (result != nullptr) {
                *result = *angle;
            }
            return MVRT_NORM;
        }
        const auto point = parsePoint(*typed);
        if (!point) {
            complain(L"Requires a valid angle or two points.");
            continue;
        }
        std::optional<Point> second;
        // With a base point the one typed point completes the direction. Without it that point
        // becomes the start and a second one is asked for.
        if (first) {
            second = point;
        } else {
            first = point;
        }
        while (!second) {
            // The first point is now the base of the request while the second is read.
            const morvane::PointRequestScope pointAsked({first->x, first->y});
            const auto secondTyped = readAnswer(L"Second point: ");
            if (!secondTyped) {
                return MVRT_CAN;
            }
            second = parsePoint(*secondTyped);
            if (!second) {
                complain(L"Requires a point.");
            }
        }
        // Equal points have no direction. A typed first point is dropped and asked for again,
        // while a base point given by the caller stays.
        if (second->x == first->x && second->y == first->y) {
            complain(L"The second point must differ from the first.");
            if (basePoint == nullptr) {
                first.reset();
            }
            continue;
        }
        if (result != nullptr) {
            *result = directionOf(*first, *second);
        }
        return MVRT_NORM;
    }
}

int mvedGetPoint(const double* basePoint, const wchar_t* prompt, double* result) {
    const bool fails = morvane::detail::hostCallFails();
    const PendingRequest request = takePending();
    if (fails) {
        return MVRT_ERROR;
    }
    // A window that shows the drawing takes a click for the point, with a band from the base.
    morvane::PointRequest asked;
    if (basePoint != nullptr) {
        asked.baseX = basePoint[0];
        asked.baseY = basePoint[1];
    }
    // Lives until the function returns, so it covers every repeated prompt, not only the first.
    const morvane::PointRequestScope pointAsked(asked);
    const Keywords keywords(request.keywords);
    return askUntilTaken(prompt, [&](const std::wstring& typed) -> std::optional<int> {
        // A point is tried before the keywords, so a keyword that also reads as a point cannot be
        // chosen. The last point is updated even when the caller passes no result.
        if (const auto point = readPoint(typed, memory().lastPoint)) {
            memory().lastPoint = *point;
            if (result != nullptr) {
                result[0] = point->x;
                result[1] = point->y;
                result[2] = point->z;
            }
            return MVRT_NORM;
        }
        if (const auto chosen = keywords.local.empty() ? std::nullopt : keywords.choose(typed)) {
            // Kept for mvedGetInput, which the caller uses after MVRT_KWORD. The result array is
            // left untouched.
            memory().keyword = *chosen;
            return MVRT_KWORD;
        }
        complain(keywords.local.empty() ? L"Requires a point (x,y or @dx,dy or @distance<angle)."
                                        : L"Requires a point or an option keyword.");
        return std::nullopt;
    });
}

// Asks the user nothing: it copies the keyword that mvedGetPoint stored last. Reading does not
// clear it, so a second call gives the same word, and before any keyword was chosen it is empty.
int mvedGetInput(wchar_t* buffer, std::size_t size) {
    if (morvane::detail::hostCallFails() || buffer == nullptr || size == 0) {
        return MVRT_ERROR;
    }
    win32::copyToBuffer(memory().keyword, buffer, size);
    return MVRT_NORM;
}
