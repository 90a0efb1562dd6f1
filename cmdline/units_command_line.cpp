/*
 * Asks for a drawing's linear and then angular units at the command line and writes each answer to
 * the database as soon as it is given. Both prompt functions return 1 when all their questions are
 * answered and 0 when one is broken off; the angular questions follow only after a 1, and what was
 * written before a break stays. A change of format resets its precision to 4 before the precision
 * is asked. During the base angle question ANGBASE is 0, and a guard object puts the old value
 * back on the ways out that have not.
 */
#include "cmdline/units_command_line.h"

#include "cmdline/prompts.h"
#include "module/resource_module.h"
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

CString moduleString(UINT id) {
    CString text;
    loadModuleString(text, id);
    return text;
}

// 2 to the power of a precision read from the drawing, which may hold any 16-bit value: outside
// 0..30 the default is itself out of range, so Enter does not take it.
int denominatorOf(int precision) {
    // Precision 4 gives 16 and 8 gives 256. A negative shift is undefined, so it is caught first
    // and answered with 0; above 30 the power would not fit an int.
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
    // 16 matches at 4 and gives 4; 24 matches no power and gives -1, which makes the caller ask
    // again.
    for (int precision = 0; precision <= 8; ++precision) {
        if (denominator == 1 << precision) {
            return precision;
        }
    }
    return -1;
}

// While ANGBASE is 0 for absolute angles, any exit that has not written it back (a host call
// that throws) restores the saved value.
class AngBaseRestore {
  public:
    AngBaseRestore(MvDbDatabase& database, double saved) : database_(database), saved_(saved) {}
    ~AngBaseRestore() {
        if (written_) {
            return;
        }
        // Destructors are noexcept by default, so an exception let out of here would end the
        // program.
        try {
            database_.setAngbase(saved_);
        } catch (...) {  // NOLINT(bugprone-empty-catch) nothing more can be done while unwinding
        }
    }
    // Disarms the destructor; to be called only after a setAngbase that returned eOk.
    void written() { written_ = true; }
    AngBaseRestore(const AngBaseRestore&) = delete;
    AngBaseRestore& operator=(const AngBaseRestore&) = delete;

  private:
    MvDbDatabase& database_;
    double saved_;
    bool written_ = false;
};

constexpr std::size_t kAngleTextSize = 41;

}  // namespace

void runUnitsCommandLine() {
    const ResourceScope scope;
    MvDbDatabase* database = currentDatabase();
    if (database == nullptr) {
        return;
    }
    if (runLinearUnitsPrompts(database) == 1) {
        runAngularUnitsPrompts(database);
    }
    mvedGrText(-3, L"", 0);
}

int runLinearUnitsPrompts(MvDbDatabase* database) {
    if (database == nullptr) {
        return 0;
    }
    if (outputAllowed()) {
        mvedTextScr();
        const bool joined = ShareMVSysVar::getUNITMODE() != 0;
        const CString report = moduleString(42);
        const CString engineering = moduleString(joined ? 43 : 44);
        const CString architectural = moduleString(joined ? 45 : 46);
        const CString fractional = moduleString(joined ? 47 : 48);
        mvutPrintf(report.GetString(), engineering.GetString(), architectural.GetString(),
                   fractional.GetString());
        printIfExists(49);
        mvutPrintf(L"\n");
    }

    const int currentUnits = database->lunits();
    if (outputAllowed()) {
        mvutPrintf(L"\n");
    }
    int units = 0;
    if (promptInteger(moduleString(50), 1, 1, 5, currentUnits, &units) == 0) {
        return 0;
    }
    // The new format starts from precision 4, which the next prompt then offers: 4 decimal places,
    // or a denominator of 16. An unchanged format keeps its precision.
    if (units != currentUnits) {
        database->setLuprec(4);
        database->setLunits(static_cast<short>(units));
    }

    const int precision = database->luprec();
    if (database->lunits() >= static_cast<int>(LinearUnitsType::FeetFractionalInches)) {
        for (;;) {
            const int defaultDenominator = denominatorOf(database->luprec());
            int denominator = 0;
            // The range 1 to 256 lets through numbers such as 24 that are no power of two; those
            // get text 53 and the question again. Breaking off returns 0 with the new format
            // already written.
            if (promptInteger(moduleString(52), 0, 1, 256, defaultDenominator, &denominator) == 0) {
                return 0;
            }
            const int fractionPrecision = precisionOfDenominator(denominator);
            if (fractionPrecision >= 0) {
                database->setLuprec(static_cast<short>(fractionPrecision));
                return 1;
            }
            printIfExists(53);
        }
    }

    int places = 0;
    if (promptInteger(moduleString(51), 1, 0, 8, precision, &places) == 0) {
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
        printIfExists(54);
        printIfExists(ShareMVSysVar::getUNITMODE() != 0 ? 55 : 56);
        mvutPrintf(L"\n");
    }

    const int currentUnits = database->aunits();
    if (outputAllowed()) {
        mvutPrintf(L"\n");
    }
    int answer = 0;
    // AUNITS counts from 0 and the menu from 1: a stored 2 is offered as 3, and an answer of 5 is
    // stored as 4.
    if (promptInteger(moduleString(57), 1, 1, 5, currentUnits + 1, &answer) == 0) {
        return 0;
    }
    const int units = answer - 1;
    if (units != currentUnits) {
        database->setAuprec(4);
        database->setAunits(static_cast<short>(units));
    }

    const int precision = ShareMVSysVar::getAUPREC();
    int places = 0;
    if (promptInteger(moduleString(58), 1, 0, 8, precision, &places) == 0) {
        return 0;
    }
    if (places != precision) {
        database->setAuprec(static_cast<short>(places));
    }

    // The table, the prompt's angles and the answer are absolute directions: ANGBASE is 0 until
    // the answer is in.
    const double savedBase = ShareMVSysVar::getANGBASE();
    // Armed before ANGBASE is set to 0, so that no throw can come between the change and its
    // guard.
    AngBaseRestore restore(*database, savedBase);
    database->setAngbase(0.0);

    if (outputAllowed()) {
        printIfExists(59);
        mvutPrintf(L" %.20q2:", 0.0);
        const DirectionIndex rows[] = {DirectionIndex::East, DirectionIndex::North, DirectionIndex::West,
                                       DirectionIndex::South};
        for (const DirectionIndex row : rows) {
            printIfExists(60 + static_cast<UINT>(row));
            mvutPrintf(L"  =  %.20q2", baseAngleOf(row));
        }
    }

    wchar_t prompt[kPromptBufferSize] = {};
    const wchar_t* request = nullptr;
    if (outputAllowed()) {
        mvutPrintf(L"\n");
        // The prompt is built in three pieces, with written as the offset of the next one and the
        // rest of the buffer as its limit. Both angles are formatted while ANGBASE is 0, so the
        // saved base in the brackets shows as an absolute direction.
        int written = formatPrompt(prompt, L"%s", moduleString(64).GetString());
        wchar_t angle[kAngleTextSize] = {};
        mvdbAngToS(0.0, -1, -1, angle);
        written += formatPromptInto(prompt + written, kPromptBufferSize - static_cast<std::size_t>(written),
                                    L" %s", angle);
        angle[0] = L'\0';
        mvdbAngToS(savedBase, -1, -1, angle);
        formatPromptInto(prompt + written, kPromptBufferSize - static_cast<std::size_t>(written), L" <%s>: ",
                         angle);
        request = prompt;
    }

    mvedInitGet(0, nullptr);
    double baseAngle = 0.0;
    const int status = mvedGetOrient(nullptr, request, &baseAngle);
    // A write that fails leaves the restore armed: ANGBASE must not stay at 0.
    if (status == MVRT_NORM) {
        if (database->setAngbase(baseAngle) == Morv::eOk) {
            restore.written();
        }
    } else {
        if (database->setAngbase(savedBase) == Morv::eOk) {
            restore.written();
        }
        // MVRT_NONE keeps the saved base and goes on to the direction question; other statuses end
        // the prompts here.
        if (status != MVRT_NONE) {
            return 0;
        }
    }

    const bool defaultYes = ShareMVSysVar::getANGDIR() == 1;
    if (outputAllowed()) {
        mvutPrintf(L"\n");
    }
    bool clockwise = false;
    if (!promptYesNo(moduleString(65), defaultYes, &clockwise)) {
        return 0;
    }
    database->setAngdir(clockwise);
    return 1;
}
