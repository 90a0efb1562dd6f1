/*
 * Runs the units dialogue on the current drawing: linear format and precision, then angular format
 * and precision, the zero direction and the sense of rotation. Each answer is written as soon as
 * it is accepted, so a user who cancels halfway keeps the earlier ones. The angular part follows
 * only when the linear part returns 1. Reports and prompt texts depend on outputAllowed, but the
 * questions are asked either way, with the drawing's present values as defaults.
 */
#include "cmdline/units_command_line.h"

#include "cmdline/prompts.h"
#include "entry/resource_module.h"
#include "units/absolute_angle_scope.h"
#include "units/units_catalogue.h"

#include <host/mvhost.h>

#include <climits>

namespace {

// Resource texts are outside input: a text printed on its own is printed as text, never used as
// a format.
void printIfExists(UINT id) {
    CString text;
    if (loadModuleString(text, id)) {
        mvutPrintf(L"%s", text.GetString());
    }
}

// Returns by value: the temporary lives until the end of the calling statement, long enough to be
// passed straight to promptInteger.
CString moduleString(UINT id) {
    CString text;
    loadModuleString(text, id);
    return text;
}

// 2 to the power of a precision read from the drawing, which may hold any 16-bit value: outside
// 0..30 the default is itself out of range, so Enter does not take it.
int denominatorOf(int precision) {
    // A precision of 4 gives 16. The two limits avoid a negative shift and an overflow of int.
    // Values 9..30 are shifted normally, but 512 and more are also beyond the 256 the question
    // allows.
    if (precision < 0) {
        return 0;
    }
    if (precision > 30) {
        return INT_MAX;
    }
    return 1 << precision;
}

// The LUPREC of a power-of-two denominator 1..256, or -1.
int precisionOfDenominator(int denominator) {
    // 16 gives 4 and 1 gives 0, while 12 matches no power and ends as -1.
    for (int precision = 0; precision <= 8; ++precision) {
        if (denominator == 1 << precision) {
            return precision;
        }
    }
    return -1;
}

// The rows of the compass table, in the order shown.
struct CompassRow {
    DirectionIndex direction;
    UINT stringId;
};
constexpr CompassRow compassRows[] = {
    {DirectionIndex::East, IDS_DIRECTION_EAST},
    {DirectionIndex::North, IDS_DIRECTION_NORTH},
    {DirectionIndex::West, IDS_DIRECTION_WEST},
    {DirectionIndex::South, IDS_DIRECTION_SOUTH},
};

constexpr std::size_t kAngleTextSize = 41;

}  // namespace

void runUnitsCommandLine() {
    // Lives until the function returns, so both groups of prompts load their strings within it.
    const ResourceScope scope;
    MvDbDatabase* database = currentDatabase();
    if (database == nullptr) {
        return;
    }
    if (runLinearUnitsPrompts(database) == 1) {
        runAngularUnitsPrompts(database);
    }
    // Reached after a cancelled dialogue as well as a finished one, but not without a drawing.
    mvedGrText(-3, L"", 0);
}

int runLinearUnitsPrompts(MvDbDatabase* database) {
    if (database == nullptr) {
        return 0;
    }
    if (outputAllowed()) {
        mvedTextScr();
        const bool joined = ShareMVSysVar::getUNITMODE() != 0;
        const CString report = moduleString(IDS_LINEAR_REPORT);
        const CString engineering = moduleString(joined ? IDS_ENGINEERING_JOINED : IDS_ENGINEERING_SEPARATED);
        const CString architectural =
            moduleString(joined ? IDS_ARCHITECTURAL_JOINED : IDS_ARCHITECTURAL_SEPARATED);
        const CString fractional = moduleString(joined ? IDS_FRACTIONAL_JOINED : IDS_FRACTIONAL_SEPARATED);
        // The report is itself the format, and its three places are filled in this order:
        // engineering, architectural, fractional. A translated report must keep that order.
        mvutPrintf(report.GetString(), engineering.GetString(), architectural.GetString(),
                   fractional.GetString());
        printIfExists(IDS_LINEAR_REPORT_NOTE);
        mvutPrintf(L"\n");
    }

    const int currentUnits = database->lunits();
    if (outputAllowed()) {
        mvutPrintf(L"\n");
    }
    int units = 0;
    if (promptInteger(moduleString(IDS_LINEAR_UNITS_CHOICE), 1, 1, 5, currentUnits, &units) == 0) {
        return 0;
    }
    // A new format starts from precision 4, and the next question then offers 4 places or a
    // denominator of 16. Choosing the present format again keeps its precision.
    if (units != currentUnits) {
        database->setLuprec(4);
        database->setLunits(static_cast<short>(units));
    }

    // Read after the possible reset, so that the default for places is the value now in the
    // drawing.
    const int precision = database->luprec();
    // Tests the format just stored, not the earlier one. From this value upwards precision is
    // asked as the denominator of the smallest fraction, below it as a number of places.
    if (database->lunits() >= valueOf(LinearUnitsType::FeetFractionalInches)) {
        for (;;) {
            const int defaultDenominator = denominatorOf(database->luprec());
            int denominator = 0;
            // The range message is switched off here, so 300 only repeats the question. A number
            // in range that is no power of two, such as 12, gets the note below instead; 64 is
            // stored as precision 6.
            if (promptInteger(moduleString(IDS_DENOMINATOR), 0, 1, 256, defaultDenominator, &denominator) ==
                0) {
                return 0;
            }
            const int fractionPrecision = precisionOfDenominator(denominator);
            if (fractionPrecision >= 0) {
                database->setLuprec(static_cast<short>(fractionPrecision));
                return 1;
            }
            printIfExists(IDS_DENOMINATOR_NOT_POWER_OF_TWO);
        }
    }

    int places = 0;
    // A stored precision outside 0..8 is shown as the default, but Enter does not take it.
    if (promptInteger(moduleString(IDS_LINEAR_PLACES), 1, 0, 8, precision, &places) == 0) {
        return 0;
    }
    if (places != precision) {
        database->setLuprec(static_cast<short>(places));
    }
    return 1;
}

int runAngularUnitsPrompts(MvDbDatabase* database) {
    if (database == nullptr) {
        return 0;
    }
    if (outputAllowed()) {
        mvedTextScr();
        printIfExists(IDS_ANGULAR_REPORT);
        printIfExists(ShareMVSysVar::getUNITMODE() != 0 ? IDS_SURVEYOR_JOINED : IDS_SURVEYOR_SEPARATED);
        mvutPrintf(L"\n");
    }

    const int currentUnits = database->aunits();
    if (outputAllowed()) {
        mvutPrintf(L"\n");
    }
    int answer = 0;
    // The menu counts from 1 and AUNITS from 0: a stored 0 is offered as 1, and an answer of 5 is
    // stored as 4.
    if (promptInteger(moduleString(IDS_ANGULAR_UNITS_CHOICE), 1, 1, 5, currentUnits + 1, &answer) == 0) {
        return 0;
    }
    const int units = answer - 1;
    if (units != currentUnits) {
        database->setAuprec(4);
        database->setAunits(static_cast<short>(units));
    }

    const int precision = ShareMVSysVar::getAUPREC();
    int places = 0;
    if (promptInteger(moduleString(IDS_ANGULAR_PLACES), 1, 0, 8, precision, &places) == 0) {
        return 0;
    }
    if (places != precision) {
        database->setAuprec(static_cast<short>(places));
    }

    // The table, the prompt's angles and the answer are absolute directions: ANGBASE is 0 until
    // the answer is in.
    AbsoluteAngleScope absolute(*database);
    // The drawing's own ANGBASE reads 0 by now, so the prompt has to take its default from the
    // scope.
    const double savedBase = absolute.saved();

    if (outputAllowed()) {
        printIfExists(IDS_DIRECTION_HEADING);
        mvutPrintf(L" %.20q2:", 0.0);
        for (const CompassRow& row : compassRows) {
            printIfExists(row.stringId);
            mvutPrintf(L"  =  %.20q2", baseAngleOf(row.direction));
        }
    }

    wchar_t prompt[kPromptBufferSize] = {};
    const wchar_t* request = nullptr;
    if (outputAllowed()) {
        mvutPrintf(L"\n");
        int written = formatPrompt(prompt, L"%s", moduleString(IDS_DIRECTION_PROMPT).GetString());
        wchar_t angle[kAngleTextSize] = {};
        mvdbAngToS(0.0, -1, -1, angle);
        // The written count never passes 159, so each further piece has room for at least a
        // terminator. A question of 40 characters leaves 120 for the example angle and the
        // default.
        written += formatPromptInto(prompt + written, kPromptBufferSize - static_cast<std::size_t>(written),
                                    L" %s", angle);
        // Emptied so that a conversion that writes nothing shows an empty default rather than the
        // zero angle from before.
        angle[0] = L'\0';
        mvdbAngToS(savedBase, -1, -1, angle);
        formatPromptInto(prompt + written, kPromptBufferSize - static_cast<std::size_t>(written), L" <%s>: ",
                         angle);
        request = prompt;
    }

    mvedInitGet(0, nullptr);
    double baseAngle = 0.0;
    const int status = mvedGetOrient(nullptr, request, &baseAngle);
    if (status == MVRT_NORM) {
        // Must come before restoreNow, which ends the absolute reading. Enter and cancel skip it,
        // and the saved base comes back.
        absolute.keep(baseAngle);
    }
    // Done before the status is looked at, so the cancelled path too leaves with ANGBASE set, and
    // the last question runs outside the absolute reading.
    absolute.restoreNow();
    if (status != MVRT_NORM && status != MVRT_NONE) {
        return 0;
    }

    // ANGDIR 1 means clockwise, so it makes yes the default.
    const bool defaultYes = ShareMVSysVar::getANGDIR() == 1;
    if (outputAllowed()) {
        mvutPrintf(L"\n");
    }
    bool clockwise = false;
    // Cancelling here leaves ANGDIR alone, but a direction answered just before stays in the
    // drawing.
    if (!promptYesNo(moduleString(IDS_CLOCKWISE_QUESTION), defaultYes, &clockwise)) {
        return 0;
    }
    database->setAngdir(clockwise);
    return 1;
}
