// The geometry of a drawing through the morv program: opened, listed and measured, with every
// figure following the units as they change, from a pipe and from a script over drawings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "morv_test_support.h"
#include "support/drawings.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::dxfPairs;

// A wall 10'-0" by 7'-6" long, a round column, a closed room of 12' by 12' and a hatch.
const std::string kPlan = dxfPairs(
    "0 SECTION|2 HEADER|9 $LUNITS|70 2|9 $LUPREC|70 4|9 $INSUNITS|70 1|0 ENDSEC|"
    "0 SECTION|2 ENTITIES|"
    "0 LINE|5 20|8 WALLS|10 0|20 0|30 0|11 120|21 90|31 0|"
    "0 CIRCLE|5 21|8 0|10 10|20 10|40 6|"
    "0 LWPOLYLINE|5 22|90 4|70 1|10 0|20 0|10 144|20 0|10 144|20 144|10 0|20 144|"
    "0 HATCH|5 23|"
    "0 ENDSEC|0 EOF");

// Every test here writes its drawings into a folder of its own, runs one session over them and
// then searches the collected output for exact text. The figures expected are worked out by hand
// from the drawing data, so a change to kPlan has to be carried through to several tests.
class GeometryEndToEndTest : public ::testing::Test {
  protected:
    // With an empty path, folder_ / name would be a relative path and put would write into the
    // working directory. A fatal failure in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_FALSE(scratch_.path().empty()); }

    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a session opens it. Binary mode keeps the bytes as given, control characters
    // included.
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
    morvtest::Session run(const std::vector<std::string>& arguments, const std::string& input) {
        return morvtest::runMorv(arguments, input, folder_, morvtest::Input::Pipe);
    }

    testsupport::TempFolder scratch_{"mv-geometry-e2e"};
    // A reference into scratch_, so scratch_ must stay declared first: members are initialized in
    // declaration order.
    const fs::path& folder_ = scratch_.path();
};

TEST_F(GeometryEndToEndTest, ALineListedInFeetAndInchesThenInDecimalsAfterTheUnitsDialog) {
    put("plan.dxf", kPlan);
    // The same line is listed before and after the dialog changes the format. Lengths typed in
    // feet and inches must still be understood once the display is decimal: @1'-3 1/2"<90 is 12 +
    // 3 + 0.5 = 15.5 straight up from 0,0.
    const auto session =
        run({"plan.dxf"},
            "SETVAR LUNITS 4\nLIST 20\n"
            "DIST\n0,0\n10',7'-6\"\n"
            "UNITS\nselect 1002 Decimal\nok\nLIST 20\nDIST\n0,0\n@1'-3 1/2\"<90\nDISTOF 1'3-1/2\"\n"
            "QUIT\nNo\n");
    EXPECT_EQ(session.status, 0) << session.output;
    // The line, the circle and the polyline count as read; the hatch is only tallied by type.
    EXPECT_THAT(session.output,
                HasSubstr("Opened plan.dxf: 3 entities read (not read: HATCH 1), insertion units "
                          "Inches."));
    // The wall spans 120 by 90 inches: its length is 150, or 12 feet and 6 inches, and its angle
    // of 36.87 degrees rounds to 37.
    EXPECT_THAT(session.output, HasSubstr("LINE  Layer: \"WALLS\"  Handle = 20\n"
                                          "    from point  X = 0'-0\"  Y = 0'-0\"  Z = 0'-0\"\n"
                                          "      to point  X = 10'-0\"  Y = 7'-6\"  Z = 0'-0\"\n"
                                          "    Length = 12'-6\",  Angle in XY Plane = 37\n"));
    EXPECT_THAT(session.output, HasSubstr("Distance = 12'-6\",  Angle in XY Plane = 37\n"
                                          "Delta X = 10'-0\",  Delta Y = 7'-6\",  Delta Z = 0'-0\"\n"));
    EXPECT_THAT(session.output, HasSubstr("      to point  X = 120.0000  Y = 90.0000  Z = 0.0000\n"
                                          "    Length = 150.0000,  Angle in XY Plane = 37\n"
                                          "    Delta X = 120.0000,  Delta Y = 90.0000,  Delta Z = 0.0000\n"));
    EXPECT_THAT(session.output, HasSubstr("Command: DISTOF 1'3-1/2\"\n15.5\n"));
    EXPECT_THAT(session.output, HasSubstr("Distance = 15.5000,  Angle in XY Plane = 90\n"
                                          "Delta X = 0.0000,  Delta Y = 15.5000,  Delta Z = 0.0000\n"));
}

TEST_F(GeometryEndToEndTest, AreasInSquareInchesAndFeetAnglesFromTheBaseAndTheBoundOfListAll) {
    // Handles run from 100 to 204, so the hundredth point is 199 and 200 is the first that LIST
    // ALL must leave out.
    std::string many = "0 SECTION|2 ENTITIES|";
    for (int i = 0; i < 105; ++i) {
        many += "0 POINT|5 " + std::to_string(100 + i) + "|10 " + std::to_string(i) + "|20 0|";
    }
    put("many.dxf", dxfPairs(many + "0 ENDSEC|0 EOF"));
    put("plan.dxf", kPlan);
    // Order matters in this input. Handle 99 is refused and 21 then answers the same request. The
    // empty line closes the corner list. The AREA ended by ^C leaves 2,0 as the last point typed,
    // from which ID measures @2<0.
    const auto session = run({"plan.dxf"},
                             "SETVAR LUNITS 4\nAREA\nO\n99\n21\nAREA\nObject\n22\n"
                             "AREA\n0,0\n1',0\n1',1'\n\nSETVAR LUNITS 2\nAREA\n0,0\n2,0\n^C\n"
                             "SETVAR ANGBASE 1.5707963267948966\nSETVAR ANGDIR 1\nLIST 20\nID\n@2<0\n"
                             "SETVAR AUNITS 4\nLIST 20\nDIST\n0,0\n@5<E\nSETVAR AUNITS 0\n"
                             "EXTENTS\nLIST 20 7777\nOPEN many.dxf\nNo\nLIST ALL\nQUIT\n");
    EXPECT_EQ(session.status, 1) << session.output;  // the LIST of an unknown handle is refused
    const std::string& out = session.output;
    EXPECT_THAT(out, HasSubstr("No entity of model space has the handle 99.\n"));
    // Radius 6 gives 36 pi = 113.0973 square inches, and dividing by 144 gives 0.7854 square feet.
    // The circumference, 37.699 inches, is shown to the nearest sixteenth.
    EXPECT_THAT(out,
                HasSubstr("Area = 113.0973 square in. (0.7854 square ft.), Circumference = 3'-1 11/16\"\n"));
    EXPECT_THAT(out, HasSubstr("Area = 20736.0000 square in. (144.0000 square ft.), Perimeter = 48'-0\"\n"));
    // The corners 0,0, 12,0 and 12,12 make half of a 144 square inch square. The perimeter
    // includes the closing side: 12 + 12 + 16.97 = 40.97, which rounds to 41 inches, or 3'-5".
    EXPECT_THAT(out, HasSubstr("Area = 72.0000 square in. (0.5000 square ft.), Perimeter = 3'-5\"\n"));
    EXPECT_THAT(out, HasSubstr("Next corner point (Enter to end): ^C\n*Cancel*\n"));
    // North is 0 and angles turn clockwise: the wall points 53 degrees east of north, and a
    // distance typed at 0 goes north.
    EXPECT_THAT(out, HasSubstr("Length = 150.0000,  Angle in XY Plane = 53\n"));
    // From 2,0 a distance of 2 towards north, the zero direction now, ends at 2,2.
    EXPECT_THAT(out, HasSubstr("X = 2.0000  Y = 2.0000  Z = 0.0000\n"));
    // A bearing names the compass direction itself, whatever the base and the turn: the wall
    // runs north-east, and a distance typed at E goes east.
    EXPECT_THAT(out, HasSubstr("Length = 150.0000,  Angle in XY Plane = N 53d E\n"));
    EXPECT_THAT(out, HasSubstr("Distance = 5.0000,  Angle in XY Plane = E\n"
                               "Delta X = 5.0000,  Delta Y = 0.0000,  Delta Z = 0.0000\n"));
    // The closed room sets the upper corner; the wall and the column lie within it.
    EXPECT_THAT(out, HasSubstr("Lower left corner:  X = 0.0000  Y = 0.0000  Z = 0.0000\n"
                               "Upper right corner: X = 144.0000  Y = 144.0000  Z = 0.0000\n"));
    EXPECT_THAT(out, HasSubstr("LIST: no entity of model space has the handle 7777.\n"));
    EXPECT_THAT(out, HasSubstr("POINT  Layer: \"0\"  Handle = 199\n"));  // the hundredth
    EXPECT_THAT(out, Not(HasSubstr("Handle = 200\n")));
    EXPECT_THAT(out, HasSubstr("... and 5 more entities (105 in all); LIST HANDLE lists any one.\n"));
}

TEST_F(GeometryEndToEndTest, AbsurdNumbersAndABlockThatInsertsItselfAreSaidAsTheyAre) {
    put("odd.dxf", dxfPairs("0 SECTION|2 BLOCKS|0 BLOCK|2 LOOP|10 0|20 0|0 POINT|10 0|20 0|"
                            "0 INSERT|2 LOOP|10 1|20 0|0 ENDBLK|0 ENDSEC|"
                            "0 SECTION|2 ENTITIES|0 LINE|5 30|10 nan|20 0|11 1e308|21 -inf|"
                            "0 CIRCLE|5 31|10 0|20 0|40 1e300|0 LINE|5 32|10 0|"
                            "0 INSERT|5 33|2 LOOP|10 0|20 0|0 TEXT|5 34|10 0|20 0|40 1|1 a\x1b[2Jb|"
                            "0 ENDSEC|0 EOF"));
    const auto session = run({"odd.dxf"}, "LIST 30 31 34\nEXTENTS\nAREA\nO\n31\n");
    EXPECT_EQ(session.status, 0) << session.output;
    const std::string& out = session.output;
    EXPECT_THAT(
        out,
        HasSubstr("Opened odd.dxf: 6 entities read, 1 skipped for a missing group (LINE 1), "
                  "insertion units Millimeters; block \"LOOP\" inserts itself and is placed 16 deep only."));
    EXPECT_THAT(out, HasSubstr("from point  X = nan  Y = 0.0000  Z = 0.0000\n"));
    // The expected digits are a 1 and 308 zeros, not the exact binary value of the double, which a
    // plain fixed-point print would show.
    EXPECT_THAT(out, HasSubstr("to point  X = 1" + std::string(308, '0') + ".0000  Y = -inf  Z = 0.0000\n"));
    // The X difference is nan and the Y difference is infinite. A two-argument std::hypot would
    // return infinity for that pair, so a change in how lengths are computed can break this.
    EXPECT_THAT(out, HasSubstr("Length = nan,"));
    // A drawing's text cannot steer the terminal.
    EXPECT_THAT(out, HasSubstr("Text = \"a\\x1b[2Jb\"\n"));
    // Squaring 1e300 overflows to infinity, while the circumference, about 6.28e300, still fits in
    // a double.
    EXPECT_THAT(out, HasSubstr("Area = inf, Circumference = 6283185307179586"));
    EXPECT_THAT(out,
                HasSubstr("Block \"LOOP\" is nested more than 16 deep (it inserts itself?): what lies deeper "
                          "is left out.\n"));
}

// A fault among the entities does not stop the units: the open passes over that section, and the
// geometry reader, which reads it, names the fault with its line.
TEST_F(GeometryEndToEndTest, AFaultAmongTheEntitiesIsSaidByTheGeometryAndTheUnitsAreInUse) {
    put("plan.dxf", dxfPairs("0 SECTION|2 HEADER|9 $LUNITS|70 4|0 ENDSEC|"
                             "0 SECTION|2 ENTITIES|0 LINE|5 20|8 WALLS|2x 0|0 ENDSEC|0 EOF"));
    const auto session = run({"plan.dxf"}, "GETVAR LUNITS\nQUIT\nNo\n");
    EXPECT_EQ(session.status, 0) << session.output;
    EXPECT_THAT(session.output,
                HasSubstr("The geometry of plan.dxf cannot be read (plan.dxf:21: the group code "
                          "\"2x\" is not a number); its units are in use."));
    EXPECT_THAT(session.output, HasSubstr("LUNITS=4\n"));
}

TEST_F(GeometryEndToEndTest, AScriptOverDrawingsMeasuresEachInItsOwnUnits) {
    put("a.dxf", kPlan);
    std::string feet = kPlan;
    // The 12 characters replaced cover the name, the group code and the value, so no other
    // variable's 70 is touched. If the text were not found, replace would throw std::out_of_range
    // instead of leaving two identical drawings.
    feet.replace(feet.find("$LUNITS\n70\n2"), 12, "$LUNITS\n70\n4");
    put("b.dxf", feet);
    put("measure.scr", "LIST 20\nEXTENTS\n");
    const auto session = run({"--script", "measure.scr", "--verbose", "a.dxf", "b.dxf"}, "");
    EXPECT_EQ(session.status, 0) << session.output;
    EXPECT_THAT(session.output, HasSubstr("Length = 150.0000,"));
    EXPECT_THAT(session.output, HasSubstr("Length = 12'-6\","));
    // LIST and EXTENTS only read, so neither drawing may be reported as changed.
    EXPECT_THAT(session.output, HasSubstr("a.dxf: unchanged"));
    EXPECT_THAT(session.output, HasSubstr("b.dxf: unchanged"));
}

// A drawing's file name, layer names and text are outside text: what reaches the terminal shows
// their control characters and cannot clear the screen or set the window's title.
TEST_F(GeometryEndToEndTest, NamesAndTextOfAHostileDrawingReachTheOutputOnlyVisibly) {
    put("\x1b[2Jplan.dxf", dxfPairs("0 SECTION|2 ENTITIES|"
                                    "0 LINE|5 20|8 \x1b]0;owned\x07|10 0|20 0|11 1|21 1|"
                                    "0 TEXT|5 21|8 0|10 0|20 0|40 1|1 \x1b[31mred|"
                                    "0 ENDSEC|0 EOF"));
    const auto session = run({"\x1b[2Jplan.dxf"}, "LIST ALL\nQUIT\n");
    EXPECT_THAT(session.output, HasSubstr("Opened \\x1b[2Jplan.dxf: 2 entities read"));
    EXPECT_THAT(session.output, HasSubstr("Layer: \"\\x1b]0;owned\\x07\""));
    EXPECT_THAT(session.output, HasSubstr("\\x1b[31mred"));
    for (const char c : session.output) {
        // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text, would
        // be negative and fail the comparison. The message prints the byte as a number, so a
        // failure does not itself emit the control character there.
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "byte " << int(c) << " in\n"
                                                                        << session.output;
    }
}

}  // namespace
