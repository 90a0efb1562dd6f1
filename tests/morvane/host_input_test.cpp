// The host's input functions: their own re-asking, Enter, cancel, keywords and orientations.
#include "host_fixture.h"

#include <host/mvhost.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace morvane {
namespace {

using hosttest::HostTest;

// Orientations come back in radians, so the expected directions are written as parts of pi.
constexpr double kPi = std::numbers::pi;

class InputTest : public HostTest {
  protected:
    // Counts how often a text occurs in all the output since the test began. The counts grow over
    // several requests, so later checks include earlier complaints.
    int count(std::wstring_view what) const {
        int n = 0;
        for (auto at = ui.output().find(what); at != std::wstring::npos;
             at = ui.output().find(what, at + 1)) {
            ++n;
        }
        return n;
    }
};

// Four answers are refused, the last because it is too large for an int, and each brings a
// complaint and a new prompt. The fifth answer, the empty line, ends the request with MVRT_NONE
// and leaves the value alone.
TEST_F(InputTest, GetIntAsksAgainUntilItHasAnInteger) {
    ui.line(L"abc").line(L"12x").line(L"4.5").line(L"99999999999").line(L"").line(L" -42 ");
    int value = 7;
    // The empty line ends the question before -42 is read.
    EXPECT_EQ(mvedGetInt(L"Number: ", &value), MVRT_NONE);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(ui.prompts().size(), 5u);
    EXPECT_EQ(ui.prompts().front(), L"Number: ");
    EXPECT_EQ(count(L"Requires an integer value."), 4);
    // A null prompt is passed on as an empty one. The queued " -42 " is read now, and the blanks
    // around it do not matter.
    EXPECT_EQ(mvedGetInt(nullptr, &value), MVRT_NORM);
    EXPECT_EQ(value, -42);
    EXPECT_EQ(ui.prompts().back(), L"");

    // The largest and the smallest int must both be accepted, the first with an explicit plus
    // sign.
    for (const wchar_t* typed : {L"+2147483647", L"-2147483648"}) {
        ui.line(typed);
        EXPECT_EQ(mvedGetInt(L"", &value), MVRT_NORM);
    }
    EXPECT_EQ(value, -2147483648);
}

// A typed ^C, also after blanks, and the end of input both answer MVRT_CAN. None of the three
// kinds of request may then touch its result or write a complaint.
TEST_F(InputTest, CancelAndEndOfInputAnswerCanAndLeaveTheResult) {
    int value = 7;
    double angle = 1.0;
    wchar_t answer[8] = L"old";
    ui.line(L"^C");
    EXPECT_EQ(mvedGetInt(L"", &value), MVRT_CAN);
    ui.line(L"  ^C");
    mvedInitGet(0, L"Yes No");
    EXPECT_EQ(mvedGetKword(L"", answer), MVRT_CAN);
    ui.line(L"^C");
    EXPECT_EQ(mvedGetOrient(nullptr, L"", &angle), MVRT_CAN);
    // Nothing queued: the end of input.
    EXPECT_EQ(mvedGetInt(L"", &value), MVRT_CAN);
    // The list is given again because the cancelled request has already used up the first one.
    mvedInitGet(0, L"Yes No");
    EXPECT_EQ(mvedGetKword(L"", answer), MVRT_CAN);
    EXPECT_EQ(mvedGetOrient(nullptr, L"", &angle), MVRT_CAN);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(angle, 1.0);
    EXPECT_EQ(std::wstring(answer), L"old");
    EXPECT_TRUE(ui.output().empty());
}

// Whatever form is typed, the answer is the global keyword in its own spelling, so callers can
// compare against one text.
TEST_F(InputTest, KeywordsAnswerTheGlobalKeywordForEveryForm) {
    struct Case {
        const wchar_t* typed;
        const wchar_t* global;
    };
    const Case cases[] = {
        {L"Oui", L"Yes"}, {L"oui", L"Yes"},    {L"O", L"Yes"},     {L"o", L"Yes"},  {L"NON", L"No"},
        {L"n", L"No"},    {L"_Yes", L"Yes"},   {L"_no", L"No"},    {L"_y", L"Yes"}, {L"eXit", L"Quit"},
        {L"x", L"Quit"},  {L"_QUIT", L"Quit"}, {L" oui ", L"Yes"},
    };
    std::wstring promptsOnly;
    for (const Case& c : cases) {
        ui.line(c.typed);
        // The words before the underscore are local and those after it global, paired by position:
        // Oui with Yes, Non with No, eXit with Quit. Capitals form the abbreviation, so "x" means
        // Quit, and a leading underscore in the answer picks from the global words. The list is
        // set in the loop because it serves one request only.
        mvedInitGet(0, L"Oui Non eXit _Yes No Quit");
        wchar_t answer[16] = L"";
        EXPECT_EQ(mvedGetKword(L"Sure? ", answer), MVRT_NORM) << c.typed;
        EXPECT_EQ(std::wstring(answer), c.global) << c.typed;
        promptsOnly += L"Sure? ";
    }
    EXPECT_EQ(ui.output(), promptsOnly);  // no complaint about any of them
}

TEST_F(InputTest, UnknownKeywordsAreAskedAgain) {
    // "Ou" is neither the keyword nor its abbreviation; "e" is not the abbreviation of "eXit";
    // "_Oui" is a local keyword given as a global one.
    ui.line(L"maybe").line(L"Ou").line(L"e").line(L"_Oui").line(L"_").line(L"Non");
    mvedInitGet(0, L"Oui Non eXit _Yes No Quit");
    wchar_t answer[16] = L"";
    EXPECT_EQ(mvedGetKword(L"Sure? ", answer), MVRT_NORM);
    EXPECT_EQ(std::wstring(answer), L"No");
    // Five answers are refused, the lone underscore among them, and the sixth, "Non", is taken.
    EXPECT_EQ(count(L"Invalid option keyword."), 5);
    EXPECT_EQ(ui.prompts().size(), 6u);
}

// A keyword request needs a list set just before it and a buffer with room. Enter uses the list up
// as well, so the next request fails. A null list and one of blanks count as no list.
TEST_F(InputTest, KeywordRequestsWithoutListOrBufferFailAndTheListServesOneRequest) {
    wchar_t answer[4] = L"";
    mvedInitGet(0, L"Yes No");
    ui.line(L"");
    EXPECT_EQ(mvedGetKword(L"", answer), MVRT_NONE);
    EXPECT_EQ(mvedGetKword(L"", answer), MVRT_ERROR);  // the list was used up by the last request
    mvedInitGet(0, nullptr);
    EXPECT_EQ(mvedGetKword(L"", answer), MVRT_ERROR);
    mvedInitGet(0, L"  ");
    EXPECT_EQ(mvedGetKword(L"", answer), MVRT_ERROR);
    mvedInitGet(0, L"Yes");
    EXPECT_EQ(mvedGetKword(L"", nullptr, 4), MVRT_ERROR);
    mvedInitGet(0, L"Yes");
    EXPECT_EQ(mvedGetKword(L"", answer, 0), MVRT_ERROR);
    // The failing requests return before they prompt, so only the very first one shows up here.
    EXPECT_EQ(ui.prompts().size(), 1u);  // none of the failed requests asked
}

// Without an underscore part each word is its own global keyword, and extra blanks between words
// are skipped. The buffer of four holds "Met" and the terminator, and the cut still counts as
// success, unlike in mvdbRToS.
TEST_F(InputTest, LocalKeywordsAnswerThemselvesCutToTheBuffer) {
    ui.line(L"m");
    mvedInitGet(0, L"  Metric   Imperial ");
    wchar_t answer[4] = L"";
    EXPECT_EQ(mvedGetKword(L"", answer), MVRT_NORM);
    EXPECT_EQ(std::wstring(answer), L"Met");
}

TEST_F(InputTest, OrientTakesATypedAngleInTheCurrentUnits) {
    double angle = 0.0;
    ui.line(L"90");
    EXPECT_EQ(mvedGetOrient(nullptr, L"Angle: ", &angle), MVRT_NORM);
    EXPECT_DOUBLE_EQ(angle, kPi / 2);
    ShareMVSysVar::setAUNITS(2);
    // Four coordinates are neither an angle nor a point, so this line is refused like "nonsense".
    // Then "50g" gives 50 grads, or pi/4.
    ui.line(L"nonsense").line(L"1,2,3,4").line(L"50g");
    EXPECT_EQ(mvedGetOrient(nullptr, L"Angle: ", &angle), MVRT_NORM);
    EXPECT_DOUBLE_EQ(angle, kPi / 4);
    EXPECT_EQ(count(L"Requires a valid angle or two points."), 2);
    angle = 3.0;
    ui.line(L"");
    EXPECT_EQ(mvedGetOrient(nullptr, L"", &angle), MVRT_NONE);
    EXPECT_EQ(angle, 3.0);
}

// The direction runs from the first point to the second and lies from 0 up to but not including a
// full turn. From 0,0 to -1,-1 it is 225 degrees, or 5 pi/4, and a third coordinate does not
// change it.
TEST_F(InputTest, OrientTakesTwoPoints) {
    struct Case {
        const wchar_t* first;
        const wchar_t* second;
        double expected;
    };
    const Case cases[] = {
        {L"1,1", L"1,2", kPi / 2}, {L" 0 , 0 ", L"-1,-1", 5 * kPi / 4}, {L"0,0,5", L"1,-1", 7 * kPi / 4},
        {L"2,0", L"1,0", kPi},     {L"0,0", L"1,-1e-300", 0.0},  // a hair below the axis rounds to a full
                                                                 // turn: 0
    };
    ShareMVSysVar::setANGBASE(1.0);  // a direction in the drawing does not depend on it
    for (const Case& c : cases) {
        ui.line(c.first).line(c.second);
        // -1 lies outside the range of valid results, so an angle that was never written fails the
        // checks below.
        double angle = -1.0;
        EXPECT_EQ(mvedGetOrient(nullptr, L"Angle: ", &angle), MVRT_NORM) << c.first;
        EXPECT_NEAR(angle, c.expected, 1e-12) << c.first << " " << c.second;
        EXPECT_GE(angle, 0.0);
        EXPECT_LT(angle, 2 * kPi);
        EXPECT_EQ(ui.prompts().back(), L"Second point: ");
    }
}

// A bad or empty second point asks for the second point again. One equal to the first starts the
// whole question over: "3,3" becomes a new first point, and "3,4" lies straight above it, which
// gives pi/2. Had 0,0 been kept, "3,3" would have given pi/4.
TEST_F(InputTest, OrientAsksAgainForABadOrSameSecondPoint) {
    double angle = -1.0;
    ui.line(L"0,0").line(L"east").line(L"").line(L"0,0").line(L"3,3").line(L"3,4");
    EXPECT_EQ(mvedGetOrient(nullptr, L"Angle: ", &angle), MVRT_NORM);
    EXPECT_DOUBLE_EQ(angle, kPi / 2);
    EXPECT_EQ(count(L"Requires a point."), 2);
    EXPECT_EQ(count(L"The second point must differ from the first."), 1);

    // Cancelling at the second point ends the whole request, and the angle keeps its old value.
    ui.line(L"0,0").line(L"^C");
    angle = 5.0;
    EXPECT_EQ(mvedGetOrient(nullptr, L"Angle: ", &angle), MVRT_CAN);
    EXPECT_EQ(angle, 5.0);

    const double base[3] = {1.0, 1.0, 0.0};
    // The first line equals the base point and is refused. The second lies to its right, so the
    // direction is 0.
    ui.line(L"1,1").line(L"2,1");
    EXPECT_EQ(mvedGetOrient(base, L"Angle: ", &angle), MVRT_NORM);
    EXPECT_DOUBLE_EQ(angle, 0.0);
    EXPECT_EQ(ui.prompts().back(), L"Angle: ");  // the base point is the first: no second prompt
    // One complaint comes from the first request of this test and one from the request with the
    // base point.
    EXPECT_EQ(count(L"The second point must differ from the first."), 2);
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// Adds a helper for requests that must succeed at the first answer. Each point it reads also
// becomes the last point, from which a following "@" counts.
class PointInputTest : public InputTest {
  protected:
    // Reads one point from `typed`; checks that it was taken at once.
    std::array<double, 3> point(const wchar_t* typed) {
        ui.line(typed);
        std::array<double, 3> p{-1, -1, -1};
        EXPECT_EQ(mvedGetPoint(nullptr, L"Point: ", p.data()), MVRT_NORM)
            << testing::PrintToString(std::wstring(typed));
        return p;
    }
};

// Without "@" a point is absolute and a missing third coordinate is 0. With it the values are
// added to the last point, which also supplies a missing third one: "@1,1" from 1,2,3 gives 2,3,3.
TEST_F(PointInputTest, EveryFormOfPointInEveryUnitIsReadAsMeant) {
    struct Case {
        const wchar_t* typed;
        int aunits;
        double angbase;
        int angdir;
        std::array<double, 3> expected;  // the last point is 1,2,3 before each
    };
    const double s = std::sqrt(0.5);
    // With ANGBASE at 90 degrees and ANGDIR 1, "@2<90" turns 90 back from the base to 0, so the
    // point moves 2 to the right. The bearing N 30d E is 30 degrees from north towards east, or 60
    // from the x axis: 2 along it gives 1 in x and the root of 3 in y.
    const Case cases[] = {
        {L"4,5", 0, 0, 0, {4, 5, 0}},
        {L" 4 , 5 , 6 ", 0, 0, 0, {4, 5, 6}},
        {L"1'-3 1/2\",2'", 0, 0, 0, {15.5, 24, 0}},
        {L"1.5E+01,-3/4,1'", 0, 0, 0, {15, -0.75, 12}},
        {L"@1,1", 0, 0, 0, {2, 3, 3}},
        {L"@1,1,1", 0, 0, 0, {2, 3, 4}},
        {L"@", 0, 0, 0, {1, 2, 3}},
        {L"@2<90", 0, 0, 0, {1, 4, 3}},
        {L"2<0", 0, 0, 0, {2, 0, 0}},
        {L"@1'<45d", 0, 0, 0, {1 + 12 * s, 2 + 12 * s, 3}},
        {L"@2<100g", 0, 0, 0, {1, 4, 3}},  // the angle's own mark wins over AUNITS
        {L"@2<100", 2, 0, 0, {1, 4, 3}},   // grads from AUNITS
        {L"@2<N", 4, 0, 0, {1, 4, 3}},
        {L"@2<0", 0, kPi / 2, 0, {1, 4, 3}},   // measured from ANGBASE...
        {L"@2<90", 0, kPi / 2, 1, {3, 2, 3}},  // ...and clockwise with ANGDIR 1
        // A bearing is a compass direction, whatever ANGBASE and ANGDIR say.
        {L"@2<N 30d E", 4, kPi / 2, 1, {2, 2 + std::sqrt(3.0), 3}},
        {L"@2<e", 0, kPi / 2, 1, {3, 2, 3}},
        {L"@2< S", 0, 1.0, 0, {1, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.typed)));
        // The settings stay from one row to the next, so each row sets all three.
        ShareMVSysVar::setAUNITS(c.aunits);
        ShareMVSysVar::setANGBASE(c.angbase);
        ShareMVSysVar::setANGDIR(c.angdir);
        // The previous row moved the last point, so it is put back to 1,2,3 before the line under
        // test is read.
        point(L"1,2,3");
        const auto p = point(c.typed);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(p[k], c.expected[k], 1e-12) << "coordinate " << k;
        }
    }
}

TEST_F(PointInputTest, AsksAgainEndsOnEnterAndCancelAndAnswersKeywords) {
    // Refused in turn: a single number, four coordinates, letters, a mix of comma and "<", and a
    // number too large for a double. The sixth line is a point.
    ui.line(L"1").line(L"1,2,3,4").line(L"a,b").line(L"@1,2<3").line(L"1e999,0").line(L"2,3");
    double p[3] = {};
    EXPECT_EQ(mvedGetPoint(nullptr, L"Point: ", p), MVRT_NORM);
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(ui.prompts().size(), 6u);
    EXPECT_EQ(count(L"Requires a point"), 5);

    // The 7 marks the coordinate, so the checks can tell that Enter, cancel and the end of input
    // leave it alone.
    p[0] = 7;
    ui.line(L"");
    EXPECT_EQ(mvedGetPoint(nullptr, L"", p), MVRT_NONE);
    ui.line(L"^C");
    EXPECT_EQ(mvedGetPoint(nullptr, L"", p), MVRT_CAN);
    EXPECT_EQ(mvedGetPoint(nullptr, L"", p), MVRT_CAN);  // the end of input
    EXPECT_EQ(p[0], 7);

    // With a list set, "x" brings the complaint that also names keywords, and "o" is taken as the
    // abbreviation of Object. The call then answers MVRT_KWORD, and mvedGetInput() hands over the
    // word itself.
    ui.line(L"x").line(L"o");
    mvedInitGet(0, L"Object");
    EXPECT_EQ(mvedGetPoint(nullptr, L"", p), MVRT_KWORD);
    EXPECT_EQ(count(L"Requires a point or an option keyword."), 1);
    wchar_t keyword[16] = {};
    EXPECT_EQ(mvedGetInput(keyword), MVRT_NORM);
    EXPECT_EQ(std::wstring(keyword), L"Object");
    // The keywords were for that request only.
    ui.line(L"o").line(L"@");
    EXPECT_EQ(mvedGetPoint(nullptr, L"", p), MVRT_NORM);
    EXPECT_EQ(p[0], 2);
}

}  // namespace
}  // namespace morvane
