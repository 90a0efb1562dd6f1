/*
 * Runs the whole units command with queued answers and compares what it leaves behind: the journal
 * of written variables, the prompts, the printed text and the console calls. A test sets up the
 * drawing, queues one line per question, calls runUnitsCommandLine and then reads these records.
 * The questions come in a fixed order: linear type and precision, then angular type, precision,
 * base angle and direction. A cancelled question ends the run but keeps the answers already
 * written. Two derived interfaces replace the usual one where a test must look or interfere in the
 * middle of a run.
 */
#include "cmdline/units_command_line.h"

#include "cmdline_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <stdexcept>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// These prompts show the defaults of an otherwise unchanged drawing. Linear types are offered by
// their stored number, angular types by the stored number plus one, so AUNITS 0 appears as 1.
const wchar_t* const kLinearType = L"Enter choice, 1 to 5 <2>: ";
const wchar_t* const kDecimalPlaces = L"Enter number of digits to right of decimal point (0 to 8) <4>: ";
const wchar_t* const kAngularType = L"Enter choice, 1 to 5 <1>: ";
const wchar_t* const kAngularPlaces =
    L"Enter number of fractional places for display of angles (0 to 8) <0>: ";
// 0.5 rad is 28.65 degrees, which is shown as 29 with no decimal places.
const wchar_t* const kBaseAngle = L"Enter direction for angle 0 <29>: ";  // saved 0.5 rad
const wchar_t* const kClockwise = L"Do you want angles measured clockwise? <No>: ";
// The denominators are the powers of two from 2^0 to 2^8, and the precision stored for them is the
// exponent: 8 is stored as 3, 64 as 6.
const std::wstring kDenominator =
    L"Enter denominator of smallest fraction to display\n(1, 2, 4, 8, 16, 32, 64, 128, or 256)";
const std::wstring kNotPowerOfTwo = L"\nThe denominator must be a power of two.\n";

using UnitsCommandLineTest = CommandLineTest;

TEST_F(UnitsCommandLineTest, EnterEverywhereWritesOnlyTheBaseAngleAndDirection) {
    drawing({{L"ANGBASE", L"0.5"}});
    answers({L"", L"", L"", L"", L"", L""});
    // The command works with another resource module as the current one and has to put this one
    // back.
    const HINSTANCE before = AfxGetResourceHandle();
    runUnitsCommandLine();
    EXPECT_EQ(AfxGetResourceHandle(), before);

    // ANGBASE is 0 while the directions are listed and asked for. Enter then brings back the exact
    // 0.5 and not the rounded 29 of the prompt, which would be about 0.506. The direction is
    // written even when unchanged, while the kept types and precisions are not.
    EXPECT_THAT(writes(), ElementsAre(J{L"ANGBASE", L"0"}, J{L"ANGBASE", L"0.5"}, J{L"ANGDIR", L"0"}));
    EXPECT_THAT(ui_.prompts(), ElementsAre(kLinearType, kDecimalPlaces, kAngularType, kAngularPlaces,
                                           kBaseAngle, kClockwise));
    EXPECT_EQ(ui_.pendingLines(), 0u);

    const std::wstring& out = ui_.output();
    EXPECT_THAT(out, HasSubstr(L"3. Engineering          1'-3.50\"\n"));  // UNITMODE 0 forms
    EXPECT_THAT(out, HasSubstr(L"4. Architectural        1'-3 1/2\"\n"));
    EXPECT_THAT(out, HasSubstr(L"5. Fractional           15 1/2\n"));
    EXPECT_THAT(out, HasSubstr(L"N 45d0'0\" E"));
    // The compass table, written while ANGBASE is 0.
    EXPECT_THAT(out, HasSubstr(L"\nDirection for angle 0.00000000:"
                               L"\n  East   3 o'clock  =  0.00000000"
                               L"\n  North 12 o'clock  =  1.57079633"
                               L"\n  West   9 o'clock  =  3.14159265"
                               L"\n  South  6 o'clock  =  4.71238898\n"));
}

TEST_F(UnitsCommandLineTest, TranscriptOfARunWithOutput) {
    // Every report, line feed and prompt in order (the test interface does not echo answers).
    drawing({{L"ANGBASE", L"0.5"}});
    answers({L"", L"", L"", L"", L"", L""});
    runUnitsCommandLine();
    // The examples have their own precision: the decimal one shows two places although the drawing
    // has 4, and the angles show four although it has 0.
    EXPECT_EQ(ui_.output(),
              L"Report formats:         (Examples)\n"
              L"  1. Scientific           1.55E+01\n"
              L"  2. Decimal              15.50\n"
              L"  3. Engineering          1'-3.50\"\n"
              L"  4. Architectural        1'-3 1/2\"\n"
              L"  5. Fractional           15 1/2\n"
              L"\nEngineering and Architectural formats take the value in inches;\n"
              L"the other formats suit any basic unit of measurement.\n"
              L"\n"  // after the report
              L"\n"  // before the type question
              L"Enter choice, 1 to 5 <2>: "
              L"Enter number of digits to right of decimal point (0 to 8) <4>: "
              L"Systems of angle measure:        (Examples)\n"
              L"  1. Decimal degrees         45.0000\n"
              L"  2. Degrees/minutes/seconds 45d0'0\"\n"
              L"  3. Grads                   50.0000g\n"
              L"  4. Radians                 0.7854r\n"
              L"  5. Surveyor's units        N 45d0'0\" E"
              L"\n"  // after the report
              L"\n"  // before the type question
              L"Enter choice, 1 to 5 <1>: "
              L"Enter number of fractional places for display of angles (0 to 8) <0>: "
              L"\nDirection for angle 0.00000000:"
              L"\n  East   3 o'clock  =  0.00000000"
              L"\n  North 12 o'clock  =  1.57079633"
              L"\n  West   9 o'clock  =  3.14159265"
              L"\n  South  6 o'clock  =  4.71238898"
              L"\n"  // before the base-angle question
              L"Enter direction for angle 0 <29>: "
              L"\n"  // before the direction question
              L"Do you want angles measured clockwise? <No>: ");
}

TEST_F(UnitsCommandLineTest, JoinedFormsInTheReportsForUnitmodeNotZero) {
    drawing({{L"UNITMODE", L"1"}});
    // Cancelling the first question is enough, because the linear report is printed before it.
    answers({nullptr});
    runUnitsCommandLine();
    EXPECT_THAT(ui_.output(), HasSubstr(L"3. Engineering          1'3.50\"\n"));
    EXPECT_THAT(ui_.output(), HasSubstr(L"5. Fractional           15-1/2\n"));
    EXPECT_TRUE(writes().empty());
}

TEST_F(UnitsCommandLineTest, TypeChangeResetsThePrecisionFirstAndOffersItsDenominator) {
    // Choice 5 replaces type 2, Enter takes the denominator offered, and the cancel stops the run
    // at the angular type.
    answers({L"5", L"", nullptr});
    runUnitsCommandLine();
    // The first LUPREC is the reset that goes before the new type. The second is the answer: 16 is
    // 2^4, so 4 is written again although nothing changed.
    EXPECT_THAT(writes(), ElementsAre(J{L"LUPREC", L"4"}, J{L"LUNITS", L"5"}, J{L"LUPREC", L"4"}));
    // Fatal on purpose, since the next line indexes into the list.
    ASSERT_EQ(ui_.prompts().size(), 3u);
    EXPECT_EQ(ui_.prompts()[1], kDenominator + L" <16>: ");
}

TEST_F(UnitsCommandLineTest, DenominatorMustBeAPowerOfTwo) {
    // 3 and 100 are in the range but are no powers of two; 0 and 512 are outside 1 to 256. 8 is
    // accepted and stored as 3, and the cancel answers the angular type.
    answers({L"5", L"3", L"0", L"512", L"100", L"8", nullptr});
    runUnitsCommandLine();
    EXPECT_THAT(writes(), ElementsAre(J{L"LUPREC", L"4"}, J{L"LUNITS", L"5"}, J{L"LUPREC", L"3"}));
    const auto& prompts = ui_.prompts();
    // The linear type, five denominators and the angular type.
    ASSERT_EQ(prompts.size(), 7u);
    for (std::size_t i = 1; i <= 5; ++i) {
        EXPECT_EQ(prompts[i], kDenominator + L" <16>: ") << i;
    }
    EXPECT_EQ(count(ui_.output(), kNotPowerOfTwo), 2u);      // 3 and 100
    EXPECT_THAT(ui_.output(), Not(HasSubstr(L"Requires")));  // 0 and 512 ask again silently
}

TEST_F(UnitsCommandLineTest, KeptFractionalTypeWritesThePrecisionAgain) {
    // Type 4 is kept, so the precision is not reset, and the denominator offered is 2^6 = 64.
    drawing({{L"LUNITS", L"4"}, {L"LUPREC", L"6"}});
    answers({L"", L"", nullptr});
    runUnitsCommandLine();
    // The denominator answer is written even when it equals the stored precision, unlike decimal
    // places.
    EXPECT_THAT(writes(), ElementsAre(J{L"LUPREC", L"6"}));
    EXPECT_EQ(ui_.prompts()[0], L"Enter choice, 1 to 5 <4>: ");
    EXPECT_EQ(ui_.prompts()[1], kDenominator + L" <64>: ");
}

TEST_F(UnitsCommandLineTest, DenominatorDefaultOfAnOddPrecisionIsOutOfRange) {
    // A drawing may hold any 16-bit LUPREC; its power is no default that Enter could take.
    for (const wchar_t* precision : {L"9", L"-3", L"40"}) {
        SCOPED_TRACE(testing::PrintToString(precision));
        drawing({{L"LUNITS", L"5"}, {L"LUPREC", precision}});
        ui_.clearOutput();
        // The first Enter keeps the linear type, the second is refused as a denominator, and 2 is
        // then stored as 1.
        answers({L"", L"", L"2", nullptr});
        runUnitsCommandLine();
        EXPECT_THAT(writes(), ElementsAre(J{L"LUPREC", L"1"}));
    }
}

TEST_F(UnitsCommandLineTest, DecimalPlacesAreWrittenOnlyWhenChanged) {
    // Changing the type to 3 already resets the precision to 4, so the answer 4 adds no further
    // write.
    answers({L"3", L"4", nullptr});
    runUnitsCommandLine();
    EXPECT_THAT(writes(), ElementsAre(J{L"LUPREC", L"4"}, J{L"LUNITS", L"3"}));
    // Only the journal is emptied. The second run starts from type 3 and precision 4 of the first
    // one: Enter keeps the type, 9 is refused and 2 is written.
    morvane::clearJournal();
    answers({L"", L"9", L"2", nullptr});
    runUnitsCommandLine();
    EXPECT_THAT(writes(), ElementsAre(J{L"LUPREC", L"2"}));
    EXPECT_EQ(count(ui_.output(), L"Requires an integer between 0 and 8."), 1u);
}

TEST_F(UnitsCommandLineTest, AngularTypeIsOfferedPlusOneAndResetsItsPrecision) {
    // Choice 5 is stored as AUNITS 4, and again the precision is reset before the type is written.
    answers({L"", L"", L"5", nullptr});
    runUnitsCommandLine();
    // Cancelling the precision keeps the new type and the reset precision.
    EXPECT_THAT(writes(), ElementsAre(J{L"AUPREC", L"4"}, J{L"AUNITS", L"4"}));
    ASSERT_EQ(ui_.prompts().size(), 4u);
    EXPECT_EQ(ui_.prompts()[2], kAngularType);
    // The offer is the reset precision 4, no longer the 0 that the drawing began with.
    EXPECT_EQ(ui_.prompts()[3], L"Enter number of fractional places for display of angles (0 to 8) <4>: ");
}

TEST_F(UnitsCommandLineTest, FullRunWritesEveryAnswerInOrder) {
    drawing({{L"ANGDIR", L"1"}});
    // Scientific with 2 places, grads with 6 places, 100 as the base angle and No for clockwise;
    // each answer differs from what was stored.
    answers({L"1", L"2", L"3", L"6", L"100", L"No"});
    runUnitsCommandLine();
    std::vector<morvane::JournalEntry> all = writes();
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[7].name, L"ANGBASE");  // 100 grads, read in the new units
    // 100 grads are a quarter circle, or pi/2. The text of a computed number may differ in its
    // last digits, so it is compared as a number here and blanked before the exact comparison of
    // the list.
    EXPECT_NEAR(std::stod(all[7].value), 1.5707963267948966, 1e-12);
    all[7].value.clear();
    EXPECT_THAT(all, ElementsAre(J{L"LUPREC", L"4"}, J{L"LUNITS", L"1"}, J{L"LUPREC", L"2"},
                                 J{L"AUPREC", L"4"}, J{L"AUNITS", L"2"}, J{L"AUPREC", L"6"},
                                 J{L"ANGBASE", L"0"}, J{L"ANGBASE", L""}, J{L"ANGDIR", L"0"}));
    // The prompt's angles come out in the new units, with ANGBASE at 0.
    EXPECT_EQ(ui_.prompts()[4], L"Enter direction for angle 0.000000g <0.000000g>: ");
    // Yes is the default because the drawing starts with ANGDIR 1.
    EXPECT_EQ(ui_.prompts()[5], L"Do you want angles measured clockwise? <Yes>: ");
}

TEST_F(UnitsCommandLineTest, CancelledLinearTypeSkipsTheAngularHalf) {
    // The second line must stay unread; the pending count of 1 below shows that no further
    // question was asked.
    answers({nullptr, L"1"});
    const HINSTANCE before = AfxGetResourceHandle();
    runUnitsCommandLine();
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(ui_.prompts().size(), 1u);
    EXPECT_EQ(ui_.pendingLines(), 1u);
    EXPECT_THAT(ui_.output(), Not(HasSubstr(L"Systems of angle measure")));
    EXPECT_EQ(AfxGetResourceHandle(), before);
}

TEST_F(UnitsCommandLineTest, CancelledBaseAngleRestoresItAndSkipsTheDirection) {
    drawing({{L"ANGBASE", L"0.5"}});
    answers({L"", L"", L"", L"", nullptr, L"Yes"});
    runUnitsCommandLine();
    // The 0 is the temporary value and the 0.5 its restoration. No ANGDIR follows, and the queued
    // Yes stays unread.
    EXPECT_THAT(writes(), ElementsAre(J{L"ANGBASE", L"0"}, J{L"ANGBASE", L"0.5"}));
    // Reads the variable itself, since the journal only shows what was written along the way.
    EXPECT_EQ(ShareMVSysVar::getANGBASE(), 0.5);
    EXPECT_EQ(ui_.prompts().size(), 5u);
    EXPECT_EQ(ui_.pendingLines(), 1u);
}

TEST_F(UnitsCommandLineTest, WithoutPromptOutputTheSameQuestionsComeSilently) {
    drawing({{L"LUNITS", L"5"}, {L"ANGBASE", L"0.5"}});
    morvane::setPromptOutput(0);
    // In order: 9 is out of range, Enter keeps type 5, 3 is no power of two, Enter takes 16, three
    // Enters keep the angular type, its precision and the base angle, and Yes sets the direction.
    answers({L"9", L"", L"3", L"", L"", L"", L"", L"Yes"});
    runUnitsCommandLine();
    EXPECT_THAT(writes(), ElementsAre(J{L"LUPREC", L"4"}, J{L"ANGBASE", L"0"}, J{L"ANGBASE", L"0.5"},
                                      J{L"ANGDIR", L"1"}));
    EXPECT_EQ(ui_.prompts(), std::vector<std::wstring>(8, L""));
    // Only the range message and the power-of-two message print.
    EXPECT_EQ(ui_.output(), L"\nRequires an integer between 1 and 5.\n" + kNotPowerOfTwo);
}

TEST_F(UnitsCommandLineTest, HostileResourceStringsAreNeverFormats) {
    // Closed first, because the next line overwrites the only handle kept in the module record.
    closeStringModule();
    resourceModule.stringHandle = LoadLibraryW(MV_BIN_DIR L"/fixtures/unitsRes_hostile.dll");
    ASSERT_NE(resourceModule.stringHandle, nullptr);
    // 7 is out of range, 4 picks the architectural type, 3 is no power of two and Enter takes 16.
    // The rest keeps the angular values and answers Yes, so the writes must be those of an
    // ordinary run.
    answers({L"7", L"4", L"3", L"", L"", L"", L"", L"Yes"});
    runUnitsCommandLine();
    EXPECT_THAT(writes(), ElementsAre(J{L"LUPREC", L"4"}, J{L"LUNITS", L"4"}, J{L"LUPREC", L"4"},
                                      J{L"ANGBASE", L"0"}, J{L"ANGBASE", L"0"}, J{L"ANGDIR", L"1"}));
    EXPECT_EQ(ui_.prompts().size(), 8u);
    // String 53 is printed as it stands; 37, 41 and 42 keep what their arguments cannot fill.
    EXPECT_THAT(ui_.output(), HasSubstr(L"%s%s%n"));
}

using Call = morvane::ConsoleCall;
const Call kTextScreen{Call::Kind::TextScreen, 0, L"", 0};
const Call kStatusCleared{Call::Kind::StatusText, -3, L"", 0};

TEST_F(UnitsCommandLineTest, StatusAreaIsClearedAfterEveryRunAlsoACancelledOne) {
    struct Case {
        const char* name;
        std::vector<const wchar_t*> lines;  // nullptr cancels
        std::vector<Call> calls;
    };
    // One text screen call belongs to each half that was reached, and the status area is cleared
    // last, wherever the run stopped.
    const Case cases[] = {
        {"linear type cancelled", {nullptr}, {kTextScreen, kStatusCleared}},
        {"decimal places cancelled", {L"", nullptr}, {kTextScreen, kStatusCleared}},
        {"angular type cancelled", {L"", L"", nullptr}, {kTextScreen, kTextScreen, kStatusCleared}},
        {"base angle cancelled", {L"", L"", L"", L"", nullptr}, {kTextScreen, kTextScreen, kStatusCleared}},
        {"all answered", {L"", L"", L"", L"", L"", L""}, {kTextScreen, kTextScreen, kStatusCleared}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Console calls pile up from run to run, so each case begins with an empty list.
        morvane::clearConsoleCalls();
        for (const wchar_t* line : c.lines) {
            if (line == nullptr) {
                ui_.cancelLine();
            } else {
                ui_.line(line);
            }
        }
        runUnitsCommandLine();
        EXPECT_EQ(morvane::consoleCalls(), c.calls);
        // No line is left over, so the run stopped exactly at the cancelled question.
        EXPECT_EQ(ui_.pendingLines(), 0u);
    }
}

// Notes how often the text screen had been shown when each report began, and switches prompt
// output when the n-th answer is read.
class ReportWatcher : public morvane::TestUserInterface {
  public:
    void write(std::wstring_view text) override {
        if (text.starts_with(L"Report formats") || text.starts_with(L"Systems of angle")) {
            const auto& calls = morvane::consoleCalls();
            // The count is taken before the report is passed on. With the screen shown first, the
            // linear report sees 1 call and the angular report 2. Six characters, "Report" or
            // "System", tell the two apart.
            reports.emplace_back(text.substr(0, 6), std::count(calls.begin(), calls.end(), kTextScreen));
        }
        TestUserInterface::write(text);
    }
    std::optional<std::wstring> readLine(std::wstring_view prompt) override {
        // reads is already 1 at the first line, so switchAt 0 never switches. The prompt of the
        // current read has been built by now, so the change is felt from the next question on.
        if (++reads == switchAt) {
            morvane::setPromptOutput(switchTo);
        }
        return TestUserInterface::readLine(prompt);
    }
    std::vector<std::pair<std::wstring, std::ptrdiff_t>> reports;
    int reads = 0;
    int switchAt = 0;
    int switchTo = 0;
};

TEST_F(UnitsCommandLineTest, TextScreenComesFirstAndOnlyWhenOutputIsAllowed) {
    using Reports = std::vector<std::pair<std::wstring, std::ptrdiff_t>>;
    struct Case {
        const char* name;
        int outputAtStart;
        int outputForAngularHalf;  // switched while the last linear question is read
        std::vector<Call> calls;
        Reports reports;
    };
    const Case cases[] = {
        {"output allowed",
         1,
         1,
         {kTextScreen, kTextScreen, kStatusCleared},
         {{L"Report", 1}, {L"System", 2}}},
        {"output not allowed", 0, 0, {kStatusCleared}, {}},
        {"allowed for the linear half only", 1, 0, {kTextScreen, kStatusCleared}, {{L"Report", 1}}},
        {"allowed for the angular half only", 0, 1, {kTextScreen, kStatusCleared}, {{L"System", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        morvane::clearConsoleCalls();
        morvane::setPromptOutput(c.outputAtStart);
        // A new watcher for every case, so the read count and the reports start from nothing. It
        // is declared before the scope that installs it and so outlives it.
        ReportWatcher watcher;
        const win32::ScopedUserInterface scoped(watcher);
        // The second read is the linear precision, the last question before the angular half
        // begins.
        watcher.switchAt = 2;
        watcher.switchTo = c.outputForAngularHalf;
        for (int i = 0; i < 6; ++i) {
            watcher.line(L"");
        }
        runUnitsCommandLine();
        // The output setting changes what is shown, not what is asked: six questions in all four
        // cases.
        EXPECT_EQ(watcher.reads, 6);
        EXPECT_EQ(morvane::consoleCalls(), c.calls);
        EXPECT_EQ(watcher.reports, c.reports);
    }
}

// A host call that throws while ANGBASE is 0: the saved base angle comes back.
class ThrowingAtBaseAngle : public morvane::TestUserInterface {
  public:
    std::optional<std::wstring> readLine(std::wstring_view prompt) override {
        // Recognised by its text, so prompt output has to be on; without it the prompt would be
        // empty and nothing would be thrown.
        if (prompt.starts_with(L"Enter direction for angle")) {
            // Noted before the throw, while the command still has its own resource module in
            // place.
            resourceDuringCommand = AfxGetResourceHandle();
            throw std::runtime_error("host failure");
        }
        return TestUserInterface::readLine(prompt);
    }
    HINSTANCE resourceDuringCommand = nullptr;
};

TEST_F(UnitsCommandLineTest, ThrowingHostCallRestoresTheBaseAngle) {
    drawing({{L"ANGBASE", L"0.5"}});
    ThrowingAtBaseAngle throwing;
    const win32::ScopedUserInterface scoped(throwing);
    // These answer the linear and angular types and precisions; the fifth question is the base
    // angle, where the exception comes. The lines go to throwing, because it is the installed
    // interface and not ui_.
    for (int i = 0; i < 4; ++i) {
        throwing.line(L"");
    }
    const HINSTANCE before = AfxGetResourceHandle();
    // The exception has to reach the caller. The checks after it show that the base angle and the
    // resource module were both put back on the way out.
    EXPECT_THROW(runUnitsCommandLine(), std::runtime_error);
    EXPECT_EQ(ShareMVSysVar::getANGBASE(), 0.5);
    // The restoration appears in the journal as a write of its own, just as after a cancelled base
    // angle.
    EXPECT_THAT(writes(), ElementsAre(J{L"ANGBASE", L"0"}, J{L"ANGBASE", L"0.5"}));
    EXPECT_EQ(throwing.resourceDuringCommand, resourceModule.dialogHandle);
    EXPECT_EQ(AfxGetResourceHandle(), before);
}

}  // namespace
