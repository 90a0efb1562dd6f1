// Every host call of the four sessions made to fail, and to throw, one at a time: each run ends
// without a crash, with the resource module and the dialog framework as they were and ANGBASE at
// a value some step meant to keep.
#include "entry/commands.h"
#include "entry/entry_point.h"

#include "cmdline/units_command_line.h"
#include "dialogs/units_dialog.h"
#include "dialogs/units_dir_dialog.h"
#include "support/attached_module.h"

#include <host/mvhost.h>
#include <mfc/afxwin.h>
#include <morvane/host_faults.h>

#include <functional>
#include <numbers>
#include <vector>

namespace {

struct Session {
    const char* name;
    // Queues the user's part and runs the command.
    std::function<void(morvane::TestUserInterface&)> run;
    // The values of ANGBASE that a run may end with, beside the one it started with.
    std::vector<double> kept;
};

constexpr double kStart = 0.5;
// A typed pick is the direction itself.
constexpr double kPicked = 30.0 * std::numbers::pi / 180.0;

const Session kSessions[] = {
    {"-UNITS with Enter at every question",
     [](morvane::TestUserInterface& ui) {
         for (int i = 0; i < 7; ++i) {
             ui.line(L"");
         }
         runUnitsCommandLine();
     },
     {}},
    {"Drawing Units, Cancel",
     [](morvane::TestUserInterface& ui) {
         ui.select(IDC_LINEAR_UNITS, 0, IDD_UNITS).cancel(IDD_UNITS);
         runUnitsDialog();
     },
     {}},
    {"Drawing Units, OK",
     [](morvane::TestUserInterface& ui) {
         ui.select(IDC_LINEAR_UNITS, 0, IDD_UNITS).ok(IDD_UNITS);
         runUnitsDialog();
     },
     {}},
    {"Direction Control with a pick",
     [](morvane::TestUserInterface& ui) {
         ui.click(IDC_DIRECTION, IDD_UNITS).click(IDC_OTHER, IDD_DIRECTION).click(IDC_PICK, IDD_DIRECTION);
         ui.line(L"30").ok(IDD_DIRECTION).ok(IDD_UNITS);
         runUnitsDialog();
     },
     {kPicked}},
};

class HostFaultTest : public AttachedModuleTest {
  protected:
    void SetUp() override {
        AttachedModuleTest::SetUp();
        initModule();
    }
    void TearDown() override {
        unloadModule();
        AttachedModuleTest::TearDown();
    }

    // Runs the session with call `n` faulting (0: none); answers the calls it made.
    std::size_t runWithFault(const Session& session, std::size_t n, morvane::HostFaultKind kind) {
        drawing({{L"ANGBASE", L"0.5"}});
        const HINSTANCE resourceBefore = AfxGetResourceHandle();
        morvane::TestUserInterface ui;
        morvane::FaultingUserInterface faulting(ui);
        const win32::ScopedUserInterface scoped(faulting);
        std::size_t calls = 0;
        {
            const morvane::HostFaultScope armed(n, kind);
            try {
                session.run(ui);
            } catch (const morvane::HostFault&) {
                // The module let the fault through; it must still have undone what it did.
            }
            calls = morvane::hostCallsCounted();
            EXPECT_EQ(morvane::hostFaultFired(), n != 0 && n <= calls);
        }
        EXPECT_EQ(AfxGetResourceHandle(), resourceBefore);
        EXPECT_EQ(mfc::modalDialogDepth(), 0);
        const double angBase = ShareMVSysVar::getANGBASE();
        bool meant = angBase == kStart;
        for (double value : session.kept) {
            meant = meant || std::abs(angBase - value) < 1e-12;
        }
        EXPECT_TRUE(meant) << "ANGBASE " << angBase;
        return calls;
    }
};

TEST_F(HostFaultTest, EveryHostCallOfTheSessionsMayFailOrThrow) {
    for (const Session& session : kSessions) {
        const std::size_t calls = runWithFault(session, 0, morvane::HostFaultKind::Fail);
        ASSERT_GT(calls, 10u) << session.name;
        for (const auto kind : {morvane::HostFaultKind::Fail, morvane::HostFaultKind::Throw}) {
            for (std::size_t n = 1; n <= calls + 1; ++n) {
                SCOPED_TRACE(std::string(session.name) +
                             (kind == morvane::HostFaultKind::Fail ? ", fail" : ", throw") + " at call " +
                             std::to_string(n) + " of " + std::to_string(calls));
                runWithFault(session, n, kind);
                if (HasFailure()) {
                    return;  // one clear report, not hundreds
                }
            }
        }
    }
}

}  // namespace
