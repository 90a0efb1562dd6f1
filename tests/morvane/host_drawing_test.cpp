// The drawing's variables through every interface, the journal and trace, the session state and
// the resource-module stack.
#include "host_fixture.h"

#include <win32/dialog_template.h>

#include <host/mvhost.h>
#include <morvane/drawing.h>
#include <morvane/host_state.h>

#include <mfc/afxwin.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <unistd.h>

namespace morvane {
namespace {

using hosttest::HostTest;
using ::testing::ElementsAre;

// Every variable's current value as GETVAR prints it.
std::vector<std::wstring> snapshot() {
    // The tests compare the result by position, so a name added or moved here changes the expected
    // lists too.
    std::vector<std::wstring> values;
    for (const wchar_t* name : {L"LUNITS", L"LUPREC", L"AUNITS", L"AUPREC", L"ANGBASE", L"ANGDIR",
                                L"INSUNITS", L"LIGHTINGUNITS", L"UNITMODE"}) {
        // A misspelt name has no value to take here, so each name must be one the drawing knows.
        values.push_back(getVariableText(name).value());
    }
    return values;
}

class DrawingTest : public HostTest {};

// The nine texts stand in the order of snapshot(): LUNITS 2, LUPREC 4, three angle settings and
// ANGDIR at 0, INSUNITS 4, LIGHTINGUNITS 2, UNITMODE 0.
TEST_F(DrawingTest, NewDrawingHasTheDocumentedValues) {
    EXPECT_THAT(snapshot(), ElementsAre(L"2", L"4", L"0", L"0", L"0", L"0", L"4", L"2", L"0"));
    EXPECT_EQ(ShareMVSysVar::getLUNITS(), 2);
    EXPECT_EQ(ShareMVSysVar::getLUPREC(), 4);
    EXPECT_EQ(ShareMVSysVar::getINSUNITS(), 4);
    EXPECT_EQ(ShareMVSysVar::getLIGHTINGUNITS(), 2);
    EXPECT_EQ(ShareMVSysVar::getANGBASE(), 0.0);
    // LUNITS is moved off its default first, so that reading 2 afterwards can only come from
    // newDrawing().
    ShareMVSysVar::setLUNITS(5);
    newDrawing();
    EXPECT_EQ(ShareMVSysVar::getLUNITS(), 2);
}

TEST_F(DrawingTest, SetvarRefusesWhatTheVariableCannotHoldAndChangesNothing) {
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
    };
    // Integers must be plain decimal digits within 16 bits, so 70000 and -32769 fail, and so does
    // the Arabic-Indic digit three (\x0663), which is a digit but not an ASCII one. ANGBASE must
    // be a finite decimal: 1e400 overflows a double, and hexadecimal or a trailing unit mark is
    // refused. CMDACTIVE can be read but not set.
    const Case cases[] = {
        {L"NOSUCHVAR", L"1"},   {L"CMDACTIVE", L"0"},     {L"cmdactive", L"1"},
        {L"LUNITS", L"abc"},    {L"LUNITS", L""},         {L"LUNITS", L"4.5"},
        {L"LUNITS", L"70000"},  {L"INSUNITS", L"-32769"}, {L"LUPREC", L"99999999999999999999"},
        {L"AUNITS", L"+-3"},    {L"AUNITS", L"3 4"},      {L"ANGDIR", L"\x0663"},
        {L"ANGBASE", L"nan"},   {L"ANGBASE", L"inf"},     {L"ANGBASE", L"-infinity"},
        {L"ANGBASE", L"1e400"}, {L"ANGBASE", L"0x10"},    {L"ANGBASE", L"1.5r"},
    };
    const auto before = snapshot();
    for (const Case& c : cases) {
        const VariableResult result = setVariableFromText(c.name, c.value);
        EXPECT_FALSE(result.ok()) << c.name << " " << c.value;
        EXPECT_FALSE(result.why().empty()) << c.name;
    }
    // A refusal leaves neither a changed value nor a journal entry.
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(journal().empty());
}

// Names match in any case, and blanks around the value and a leading plus are accepted. Only the
// storage range is checked, not the meaning: INSUNITS takes -32768 although no unit has that
// number.
TEST_F(DrawingTest, SetvarTakesAnyValueTheVariableCanHold) {
    EXPECT_EQ(setVariableFromText(L"lunits", L" 5 ").value(), L"5");
    EXPECT_TRUE(setVariableFromText(L"InsUnits", L"-32768").ok());
    EXPECT_TRUE(setVariableFromText(L"ANGDIR", L"32767").ok());
    EXPECT_TRUE(setVariableFromText(L"UNITMODE", L"+1").ok());
    // Reals are written with up to 17 significant digits, enough to read back the same double,
    // which is why 0.1 shows its rounding.
    EXPECT_EQ(setVariableFromText(L"ANGBASE", L"0.1").value(), L"0.10000000000000001");
    EXPECT_TRUE(setVariableFromText(L"ANGBASE", L"1e22").ok());
    EXPECT_EQ(ShareMVSysVar::getLUNITS(), 5);
    EXPECT_EQ(ShareMVSysVar::getINSUNITS(), -32768);
    EXPECT_EQ(ShareMVSysVar::getUNITMODE(), 1);
    EXPECT_EQ(ShareMVSysVar::getANGBASE(), 1e22);
    // The journal holds the name in capitals and the stored value, not the typed text: "lunits"
    // with " 5 " becomes LUNITS and 5, and "+1" becomes 1.
    EXPECT_THAT(journal(), ElementsAre(JournalEntry{L"LUNITS", L"5"}, JournalEntry{L"INSUNITS", L"-32768"},
                                       JournalEntry{L"ANGDIR", L"32767"}, JournalEntry{L"UNITMODE", L"1"},
                                       JournalEntry{L"ANGBASE", L"0.10000000000000001"},
                                       JournalEntry{L"ANGBASE", L"1e+22"}));
    EXPECT_EQ(getVariableText(L"angbase").value(), L"1e+22");
    EXPECT_FALSE(getVariableText(L"NOSUCHVAR").ok());
    EXPECT_EQ(canonicalVariableName(L"lightingUnits"), L"LIGHTINGUNITS");
    EXPECT_EQ(canonicalVariableName(L"cmdactive"), L"CMDACTIVE");
    // A name has to match in full. A shortened one gives an empty text.
    EXPECT_EQ(canonicalVariableName(L"LUNIT"), L"");
}

// Writes through ShareMVSysVar and through the database object reach the same variables and the
// same journal, in the order they were made.
TEST_F(DrawingTest, SettersJournalEveryWriteAndRefuseWithoutChange) {
    EXPECT_EQ(ShareMVSysVar::setLUPREC(4), Morv::eOk);  // unchanged values are writes too
    EXPECT_EQ(ShareMVSysVar::setLUPREC(4), Morv::eOk);
    EXPECT_EQ(ShareMVSysVar::setAUNITS(-7), Morv::eOk);
    // The setters take an int, but the variable holds 16 bits, so a larger value is refused and
    // not cut down to fit.
    EXPECT_EQ(ShareMVSysVar::setLUNITS(70000), Morv::eOutOfRange);
    EXPECT_EQ(ShareMVSysVar::setLIGHTINGUNITS(std::numeric_limits<int>::min()), Morv::eOutOfRange);
    EXPECT_NE(ShareMVSysVar::setANGBASE(std::nan("")), Morv::eOk);
    EXPECT_NE(ShareMVSysVar::setANGBASE(-INFINITY), Morv::eOk);

    MvDbDatabase* db = currentDatabase();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->setAngdir(true), Morv::eOk);
    EXPECT_EQ(db->setLunits(3), Morv::eOk);
    EXPECT_EQ(db->setAuprec(8), Morv::eOk);
    EXPECT_EQ(db->setAngbase(0.5), Morv::eOk);
    EXPECT_EQ(db->lunits(), 3);
    EXPECT_EQ(db->aunits(), -7);
    EXPECT_EQ(ShareMVSysVar::getANGDIR(), 1);
    EXPECT_EQ(ShareMVSysVar::getAUPREC(), 8);
    // Seven entries for eleven writes: the two out-of-range integers, the NaN and the infinity
    // were refused and left none. The flag set with true is journaled as 1.
    EXPECT_THAT(journal(), ElementsAre(JournalEntry{L"LUPREC", L"4"}, JournalEntry{L"LUPREC", L"4"},
                                       JournalEntry{L"AUNITS", L"-7"}, JournalEntry{L"ANGDIR", L"1"},
                                       JournalEntry{L"LUNITS", L"3"}, JournalEntry{L"AUPREC", L"8"},
                                       JournalEntry{L"ANGBASE", L"0.5"}));
    clearJournal();
    EXPECT_TRUE(journal().empty());
}

TEST_F(DrawingTest, TraceFileAndObserverSeeEachWriteAtOnce) {
    const auto file =
        std::filesystem::temp_directory_path() / ("host_trace_" + std::to_string(::getpid()) + ".txt");
    {
        // The old line must be gone from the later comparisons, because starting a trace replaces
        // what the file held. The block closes the stream, so the line is on disk before the trace
        // starts.
        std::ofstream old(file);
        old << "from before\n";
    }
    ASSERT_TRUE(startTrace(file));
    std::vector<std::wstring> seen;
    setWriteObserver([&](const JournalEntry& e) { seen.push_back(e.name + L"=" + e.value); });
    // Opens the file anew at each call, so it sees only what the trace has already handed to the
    // file system.
    auto content = [&] {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    ShareMVSysVar::setANGBASE(0.78539816339744828);
    EXPECT_EQ(content(), "ANGBASE=0.78539816339744828\n");  // flushed before the next write
    setVariableFromText(L"luprec", L"2");
    // "x" is not an integer, so this write is refused and reaches neither the file nor the
    // observer.
    setVariableFromText(L"luprec", L"x");
    stopTrace();
    // Stopping the trace does not remove the observer: LUNITS=1 is missing from the file but is
    // the third entry in the list.
    ShareMVSysVar::setLUNITS(1);
    EXPECT_EQ(content(), "ANGBASE=0.78539816339744828\nLUPREC=2\n");
    EXPECT_THAT(seen, ElementsAre(L"ANGBASE=0.78539816339744828", L"LUPREC=2", L"LUNITS=1"));
    std::filesystem::remove(file);

    // The parent folder does not exist and is not created, so the trace cannot start and the call
    // returns false.
    EXPECT_FALSE(startTrace(std::filesystem::temp_directory_path() / "no_such_folder_here" / "trace.txt"));
    ShareMVSysVar::setLUNITS(2);  // nothing to trace into; must not fail
}

// The integer variables answer as MVRT_SHORT in rint and ANGBASE as MVRT_REAL in rreal, so a
// caller has to look at restype before it picks the field.
TEST_F(DrawingTest, GetVarAnswersTheVariablesAndCmdActive) {
    ShareMVSysVar::setLUNITS(4);
    ShareMVSysVar::setANGBASE(1.25);
    mvresbuf rb;
    EXPECT_EQ(mvedGetVar(L"lunits", &rb), MVRT_NORM);
    EXPECT_EQ(rb.restype, MVRT_SHORT);
    EXPECT_EQ(rb.resval.rint, 4);
    EXPECT_EQ(mvedGetVar(L"ANGBASE", &rb), MVRT_NORM);
    EXPECT_EQ(rb.restype, MVRT_REAL);
    EXPECT_EQ(rb.resval.rreal, 1.25);
    EXPECT_EQ(mvedGetVar(L"UNITMODE", &rb), MVRT_NORM);
    EXPECT_EQ(rb.resval.rint, 0);

    rb.restype = 0;
    // The 99 is a marker: a failing call must leave the caller's value as it was.
    rb.resval.rint = 99;
    EXPECT_EQ(mvedGetVar(L"NOSUCHVAR", &rb), MVRT_ERROR);
    EXPECT_EQ(rb.resval.rint, 99);
    EXPECT_EQ(mvedGetVar(nullptr, &rb), MVRT_ERROR);
    EXPECT_EQ(mvedGetVar(L"LUNITS", nullptr), MVRT_ERROR);

    auto cmdActiveNow = [] {
        mvresbuf r;
        EXPECT_EQ(mvedGetVar(L"CMDACTIVE", &r), MVRT_NORM);
        EXPECT_EQ(r.restype, MVRT_SHORT);
        return static_cast<int>(r.resval.rint);
    };
    // CMDACTIVE is a sum of bits: 1 for a running command and 4 for a script, so both together
    // give 5.
    EXPECT_EQ(cmdActiveNow(), 0);
    {
        CommandRunningScope command;
        EXPECT_EQ(cmdActiveNow(), 1);
        setScriptRunning(true);
        EXPECT_EQ(cmdActiveNow(), 5);
        EXPECT_EQ(getVariableText(L"CMDACTIVE").value(), L"5");
    }
    // Leaving the block ends the command and clears only its bit. The script's 4 stays, and adding
    // 32 then makes 36.
    EXPECT_EQ(cmdActiveNow(), 4);
    setExtraCmdActiveBits(32);
    EXPECT_EQ(cmdActiveNow(), 36);
}

// Reads CMDACTIVE while a modal dialog runs, then lets the dialog end.
class CmdActiveProbe : public win32::UserInterface {
  public:
    // -1 cannot come from a sum of bits, so it would show that no dialog asked for an action.
    int seen = -1;
    bool dialogAction(HWND) override {
        seen = cmdActive();
        // Returning false lets the dialog end, and DoModal() then answers IDCANCEL. Without that
        // the modal loop would have no way out in a test.
        return false;
    }
    int messageBox(std::wstring_view, std::wstring_view, UINT) override { return IDCANCEL; }
    int taskDialog(std::wstring_view, std::wstring_view, const std::vector<Choice>&) override {
        return IDCANCEL;
    }
    std::optional<std::wstring> readLine(std::wstring_view) override { return std::nullopt; }
    void write(std::wstring_view) override {}
};

class TemplateDialog : public CDialog {
  public:
    // Only the address of the template is kept, so the template must live as long as the dialog.
    explicit TemplateDialog(const win32::DialogTemplate& t) { m_pTemplate = &t; }
};

// While the dialog runs the command's 1 and the dialog's 8 add up to 9. After DoModal() returns
// the 8 must be gone again and the 1 still there.
TEST_F(DrawingTest, CmdActiveHasTheDialogBitWhileAModalDialogRuns) {
    win32::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION;
    t.title = L"Probe";
    CmdActiveProbe probe;
    // Takes the place of the fixture's interface, so that the dialog asks the probe for its
    // action.
    win32::ScopedUserInterface probeScope(probe);
    setCommandRunning(true);
    TemplateDialog dialog(t);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(probe.seen, 9);
    EXPECT_EQ(cmdActive(), 1);
}

// resetHostState() has to bring back both values, the command version 2 and the prompt output 1,
// after each has been changed.
TEST_F(DrawingTest, SessionStateDefaultsAndChanges) {
    EXPECT_EQ(mvedGetCommandVersion(), 2);
    ASSERT_NE(mvdbHostApplicationServices(), nullptr);
    EXPECT_EQ(mvdbHostApplicationServices()->promptOutputEnabled(), 1);
    setCommandVersion(1);
    setPromptOutput(0);
    EXPECT_EQ(mvedGetCommandVersion(), 1);
    EXPECT_EQ(mvdbHostApplicationServices()->promptOutputEnabled(), 0);
    resetHostState();
    EXPECT_EQ(mvedGetCommandVersion(), 2);
    EXPECT_EQ(mvdbHostApplicationServices()->promptOutputEnabled(), 1);
}

// This test runs without the fixture, and the resource handle belongs to the whole process. Each
// successful push therefore has to be matched by a pop before the test ends.
TEST(ResourceModuleStack, PushAndPopRestoreTheCurrentModuleInOrder) {
    const HINSTANCE host = AfxGetResourceHandle();
    // These handles name no loaded module. They are only compared, so nothing may load a resource
    // while one of them is current.
    auto fake = [](std::uintptr_t v) { return reinterpret_cast<HINSTANCE>(v); };
    MvApDocManager* manager = mvDocManagerPtr();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->popResourceModule());
    // A null module is refused and adds nothing to the stack, so it needs no pop.
    EXPECT_FALSE(manager->pushResourceModule(nullptr));
    EXPECT_EQ(AfxGetResourceHandle(), host);
    EXPECT_TRUE(manager->pushResourceModule(fake(0x1000)));
    EXPECT_EQ(AfxGetResourceHandle(), fake(0x1000));
    EXPECT_TRUE(manager->pushResourceModule(fake(0x2000)));
    EXPECT_EQ(AfxGetResourceHandle(), fake(0x2000));
    EXPECT_TRUE(manager->popResourceModule());
    EXPECT_EQ(AfxGetResourceHandle(), fake(0x1000));
    EXPECT_TRUE(manager->popResourceModule());
    EXPECT_EQ(AfxGetResourceHandle(), host);
    // The pop that finds the stack empty fails and leaves the host's own module current.
    EXPECT_FALSE(manager->popResourceModule());
    EXPECT_EQ(AfxGetResourceHandle(), host);
}

}  // namespace
}  // namespace morvane
