// The host's entry point: registration of the commands, their help and the service at the
// initialise message, their removal at unload, the command functions and the handshake.
#include "entry/commands.h"
#include "entry/entry_point.h"
#include "entry/resource_module.h"

#include "cmdline/units_command_line.h"

#include <host/mvapiversion.h>
#include <host/mvhost.h>
#include <morvane/drawing.h>
#include <morvane/host_state.h>
#include <morvane/registry.h>
#include "support/test_ui.h"
#include "support/temp_folder.h"
#include <win32/library.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Exercises the module through the entry point that the host calls, with a fresh registry and
// drawing for each fixture test. Attaching a resource library supplies the dialog handle, the
// initialise message then registers commands, help and service and opens the string module, and
// the unload message takes back the commands, the service and the string handle. The order
// matters: without the attach, initialise fails and registers nothing. The remaining tests run the
// command functions and check the version handshake, whose state outlives a single call.
struct Row {
    std::wstring globalName;
    std::wstring localName;
    MvRxFunctionPtr function;
    bool operator==(const Row&) const = default;
};

// Keeps the registry's order, which the tests compare as well, and reduces each command to the
// three fields that Row compares.
std::vector<Row> unitsCommands() {
    std::vector<Row> rows;
    for (const auto& c : morvane::commandsOf(L"MORV_UNITS")) {
        rows.push_back({c.globalName, c.localName, c.function});
    }
    return rows;
}

const Row kUnits{L"UNITS", L"UNITS", &UNITS};
// DDUNITS is registered with the dialog function itself; the function named DDUNITS is a separate
// one, called directly in the version test.
const Row kDdunits{L"DDUNITS", L"DDUNITS", &runUnitsDialog};
const Row kDashUnits{L"-UNITS", L"-UNITS", &runUnitsCommandLine};

// The module attached to a resource library (the real one unless a test picks a fixture), a
// fresh registry and drawing, and a test user interface. Everything is undone afterwards.
class EntryPointTest : public ::testing::Test {
  protected:
    void SetUp() override {
        morvane::resetHostForTests();
        morvane::resetRegistryForTests();
        // Saved before the path is replaced, so TearDown can put it back.
        savedPath_ = win32::librarySearchPath();
        win32::setLibrarySearchPath({fs::path(MV_BIN_DIR)});
        // attach needs this instance, so nothing else can run if the registration fails.
        instance_ = win32::registerCodeModule(fs::path(MV_BIN_DIR) / "units.mvx");
        ASSERT_NE(instance_, nullptr);
    }
    void TearDown() override {
        // The unload comes first, while the library is still attached. It also runs for tests that
        // never initialised or have already unloaded, so it must tolerate having nothing to
        // remove.
        mvrxEntryPoint(kMvrxUnloadAppMsg, nullptr);
        detach();
        closeStringModule();
        win32::unregisterCodeModule(instance_);
        win32::setLibrarySearchPath(savedPath_);
        morvane::resetRegistryForTests();
        morvane::resetHostForTests();
    }

    // Call this before initialise. A fixture is copied under the real library's name into a
    // scratch folder, which then becomes the whole search path, so the module loads it by its
    // usual name.
    void attachTo(const char* fixture = nullptr) {
        if (fixture != nullptr) {
            ASSERT_FALSE(folder_.empty());
            fs::copy_file(fs::path(MV_BIN_DIR) / "fixtures" / fixture, folder_ / "unitsRes.dll");
            win32::setLibrarySearchPath({folder_});
        }
        ASSERT_NE(attach(instance_, kResourceLibraryName), 0);
    }

    // The packet is an int whose address alone matters: the tests check that the same pointer
    // reaches both notices.
    std::int32_t initialise() { return mvrxEntryPoint(kMvrxInitAppMsg, &packet_); }

    int packet_ = 0;
    HINSTANCE instance_ = nullptr;
    testsupport::TempFolder scratch_{"mv-entry-test"};
    // Built from scratch_, so it must stay declared after it; members are initialised in
    // declaration order. The same holds for scopedUi_, which refers to ui_.
    const fs::path folder_ = scratch_.path();
    std::vector<fs::path> savedPath_;
    morvane::TestUserInterface ui_;
    win32::ScopedUserInterface scopedUi_{ui_};
};

TEST_F(EntryPointTest, InitialiseRegistersTheCommandsTheirHelpAndTheService) {
    attachTo();
    // Initialise may switch the current resource module while it loads strings; the value is kept
    // to show that it is put back.
    const HINSTANCE resourceBefore = AfxGetResourceHandle();
    EXPECT_EQ(initialise(), kMvrxRetOk);

    EXPECT_THAT(unitsCommands(), ElementsAre(kUnits, kDdunits, kDashUnits));
    for (const auto& c : morvane::commandsOf(L"MORV_UNITS")) {
        EXPECT_EQ(c.group, L"MORV_UNITS");
        EXPECT_EQ(c.flags, 0x10001);
        EXPECT_EQ(c.uiContext, nullptr);
        EXPECT_EQ(c.functionCode, -1);
        EXPECT_EQ(c.resourceHandle, nullptr);
        EXPECT_EQ(c.commandObject, nullptr);
    }
    const auto help = morvane::helpBindings();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].function, L"UNITS");
    EXPECT_EQ(help[0].text, L"");
    EXPECT_EQ(help[0].topic, L"UNITS");
    EXPECT_EQ(help[0].flag, 0);
    EXPECT_TRUE(mvrxServiceIsRegistered(L"MorvUnitsService"));
    // The packet is handed on unchanged, to the first notice and then to the second.
    EXPECT_THAT(morvane::packetNotices(),
                ElementsAre(morvane::PacketNotice{1, &packet_}, morvane::PacketNotice{2, &packet_}));
    EXPECT_NE(resourceModule.stringHandle, nullptr);
    EXPECT_EQ(AfxGetResourceHandle(), resourceBefore);
    // The commands answer to their names through the host.
    ASSERT_TRUE(morvane::findCommand(L"ddunits").has_value());
    // The lookup used lower case, so the host finds the command whatever the case of the typed
    // name.
    EXPECT_EQ(morvane::findCommand(L"ddunits")->function, &runUnitsDialog);
}

// The failure must leave nothing half done: no command, help, service, packet notice or open
// string module.
TEST_F(EntryPointTest, InitialiseWithoutTheDialogHandleAnswersFailureAndRegistersNothing) {
    // Not attached: there is no dialog handle.
    EXPECT_EQ(initialise(), kMvrxRetError);
    EXPECT_TRUE(morvane::commandsOf(L"MORV_UNITS").empty());
    EXPECT_TRUE(morvane::helpBindings().empty());
    EXPECT_FALSE(mvrxServiceIsRegistered(L"MorvUnitsService"));
    EXPECT_TRUE(morvane::packetNotices().empty());
    EXPECT_EQ(resourceModule.stringHandle, nullptr);
}

// A missing command name drops that one command; initialise still succeeds and registers the rest.
TEST_F(EntryPointTest, LibraryWithoutString2LeavesOutOnlyDdunits) {
    attachTo("unitsRes_no2.dll");
    EXPECT_EQ(initialise(), kMvrxRetOk);
    EXPECT_THAT(unitsCommands(), ElementsAre(kUnits, kDashUnits));
    EXPECT_TRUE(morvane::findHelpBinding(L"UNITS").has_value());
    EXPECT_TRUE(mvrxServiceIsRegistered(L"MorvUnitsService"));
}

// String 1 names UNITS, and its help binding goes with it. The other two commands and the service
// do not depend on it.
TEST_F(EntryPointTest, LibraryWithoutString1LeavesOutUnitsAndItsHelp) {
    attachTo("unitsRes_no1.dll");
    EXPECT_EQ(initialise(), kMvrxRetOk);
    EXPECT_THAT(unitsCommands(), ElementsAre(kDdunits, kDashUnits));
    EXPECT_TRUE(morvane::helpBindings().empty());
    EXPECT_TRUE(mvrxServiceIsRegistered(L"MorvUnitsService"));
}

TEST_F(EntryPointTest, OtherMessagesAnswerZeroAndChangeNothing) {
    attachTo();
    // The messages are sent before initialise and again after it, to show that they neither
    // register anything nor undo what is registered.
    for (const std::int32_t message : {0, 3, 4, -1}) {
        EXPECT_EQ(mvrxEntryPoint(message, &packet_), kMvrxRetOk) << message;
    }
    EXPECT_TRUE(morvane::commandGroups().empty());
    EXPECT_FALSE(mvrxServiceIsRegistered(L"MorvUnitsService"));
    EXPECT_EQ(resourceModule.stringHandle, nullptr);

    ASSERT_EQ(initialise(), kMvrxRetOk);
    const HINSTANCE stringHandle = resourceModule.stringHandle;
    for (const std::int32_t message : {0, 3, 4, -1}) {
        EXPECT_EQ(mvrxEntryPoint(message, &packet_), kMvrxRetOk) << message;
    }
    EXPECT_THAT(unitsCommands(), ElementsAre(kUnits, kDdunits, kDashUnits));
    EXPECT_TRUE(mvrxServiceIsRegistered(L"MorvUnitsService"));
    EXPECT_EQ(resourceModule.stringHandle, stringHandle);
    // Still the two notices of the single initialise, so the other messages sent none.
    EXPECT_EQ(morvane::packetNotices().size(), 2u);
}

TEST_F(EntryPointTest, UnloadRemovesServiceGroupAndStringHandleAndInitialiseBringsThemBack) {
    attachTo();
    ASSERT_EQ(initialise(), kMvrxRetOk);
    const HINSTANCE dialogHandle = resourceModule.dialogHandle;
    // Taken while the string module is open, so the count includes its reference to the same
    // library.
    const int references = win32::moduleReferenceCount(dialogHandle);

    EXPECT_EQ(mvrxEntryPoint(kMvrxUnloadAppMsg, nullptr), kMvrxRetOk);
    EXPECT_FALSE(mvrxServiceIsRegistered(L"MorvUnitsService"));
    EXPECT_TRUE(morvane::commandsOf(L"MORV_UNITS").empty());
    EXPECT_EQ(resourceModule.stringHandle, nullptr);
    // The dialog handle belongs to attach and detach. Unload leaves it alone, which is why a later
    // initialise works without attaching again.
    EXPECT_EQ(resourceModule.dialogHandle, dialogHandle);
    // Closing the string module gives back exactly one reference.
    EXPECT_EQ(win32::moduleReferenceCount(dialogHandle), references - 1);

    EXPECT_EQ(initialise(), kMvrxRetOk);
    EXPECT_THAT(unitsCommands(), ElementsAre(kUnits, kDdunits, kDashUnits));
    EXPECT_TRUE(mvrxServiceIsRegistered(L"MorvUnitsService"));
    EXPECT_NE(resourceModule.stringHandle, nullptr);

    // A second initialise does not open the string module again.
    EXPECT_EQ(initialise(), kMvrxRetOk);
    // The count equals the one after the first initialise; a second open would have added one that
    // a single unload could not release.
    EXPECT_EQ(win32::moduleReferenceCount(dialogHandle), references);
    EXPECT_THAT(unitsCommands(), ElementsAre(kUnits, kDdunits, kDashUnits));

    // An unload that finds no service goes on with the rest.
    auto* services =
        static_cast<MvRxDictionary*>(morvane::lookupTyped(L"ServiceDictionary", MvRxDictionary::desc()));
    ASSERT_NE(services, nullptr);
    // removeEntry hands the removed object to the caller, so it is deleted here.
    delete services->removeEntry(L"MorvUnitsService");
    EXPECT_EQ(mvrxEntryPoint(kMvrxUnloadAppMsg, nullptr), kMvrxRetOk);
    EXPECT_TRUE(morvane::commandsOf(L"MORV_UNITS").empty());
    EXPECT_EQ(resourceModule.stringHandle, nullptr);
}

TEST_F(EntryPointTest, UnitsRunsTheDialogAboveCommandVersionOneAndDdunitsAtAnyVersion) {
    attachTo();
    ASSERT_EQ(initialise(), kMvrxRetOk);
    struct Case {
        MvRxFunctionPtr command;
        std::uint8_t version;
        bool dialog;
    };
    // The threshold lies between 1 and 2 for UNITS: version 1 prompts on the command line, version
    // 2 opens the dialog. DDUNITS ignores the version.
    const Case cases[] = {
        {&UNITS, 0, false},  {&UNITS, 1, false},  {&UNITS, 2, true},   {&UNITS, 7, true},
        {&DDUNITS, 0, true}, {&DDUNITS, 1, true}, {&DDUNITS, 2, true}, {&runUnitsDialog, 1, true},
    };
    for (const Case& c : cases) {
        morvane::TestUserInterface ui;  // nothing queued: the dialog is cancelled, the prompt ends
        const win32::ScopedUserInterface scoped(ui);
        // Set for each row just before the call, because the function reads the version when it
        // runs.
        morvane::setCommandVersion(c.version);
        c.command();
        if (c.dialog) {
            // Exactly one dialog, template 500, and no prompt; the command line rows expect the
            // reverse.
            EXPECT_THAT(ui.dialogsOpened(), ElementsAre(500)) << int(c.version);
            EXPECT_TRUE(ui.prompts().empty()) << int(c.version);
        } else {
            EXPECT_TRUE(ui.dialogsOpened().empty()) << int(c.version);
            EXPECT_FALSE(ui.prompts().empty()) << int(c.version);
        }
    }
}

TEST_F(EntryPointTest, ResourceModuleIsRestoredAfterInitialiseAndAfterTheDialogAlsoWhenItThrows) {
    attachTo();
    // Some other module is current before each call.
    const HINSTANCE other = LoadLibraryW(MV_BIN_DIR L"/fixtures/unitsRes_no5.dll");
    ASSERT_NE(other, nullptr);
    // A third module, neither null nor the units library, so a restore to any fixed value would be
    // noticed.
    AfxSetResourceHandle(other);

    initModule();
    EXPECT_EQ(AfxGetResourceHandle(), other);

    HINSTANCE during = nullptr;
    // The handle is captured while the dialog is open, the one moment at which the units library
    // should be current.
    ui_.onDialog(500, [&](HWND) { during = AfxGetResourceHandle(); });
    ui_.cancel(500);
    runUnitsDialog();
    EXPECT_EQ(during, resourceModule.dialogHandle);
    EXPECT_EQ(AfxGetResourceHandle(), other);

    ui_.then([](HWND) { throw std::runtime_error("the user interface failed"); }, 500);
    // Throwing from inside the dialog shows that the restore happens during unwinding too, and
    // that no modal level is left open.
    EXPECT_THROW(runUnitsDialog(), std::runtime_error);
    EXPECT_EQ(AfxGetResourceHandle(), other);
    EXPECT_EQ(mfc::modalDialogDepth(), 0);

    // Cleared before the library is freed, so the current resource handle does not keep naming an
    // unloaded module.
    AfxSetResourceHandle(nullptr);
    unloadModule();
    FreeLibrary(other);
}

// With a zero state, a call answers the constant and stores the mix of its argument. With any
// other state it answers state XOR argument and keeps that result as the new state. The state is
// shared by the whole process, so the test resets it at the start and at the end.
TEST(ApiVersionTest, AnswersTheConstantFirstThenTheMixedStateXorTheValue) {
    mvrxGetApiVersion(0);  // whatever an earlier test left, the state is now zero

    EXPECT_EQ(mvrxGetApiVersion(0x12345678u), kMvApiVersion);
    const std::uint32_t mixed = mvApiMix(0x12345678u);
    EXPECT_EQ(mvrxGetApiVersion(0x0F0F0F0Fu), mixed ^ 0x0F0F0F0Fu);
    // The third answer still contains the second argument, which shows that the state accumulates.
    EXPECT_EQ(mvrxGetApiVersion(0x00000001u), mixed ^ 0x0F0F0F0Fu ^ 0x00000001u);
    // 0 answers as any value would, then resets: the next call answers the constant again.
    EXPECT_EQ(mvrxGetApiVersion(0u), mixed ^ 0x0F0F0F0Fu ^ 0x00000001u);
    EXPECT_EQ(mvrxGetApiVersion(0xFFFFFFFFu), kMvApiVersion);
    EXPECT_EQ(mvrxGetApiVersion(0xAu), mvApiMix(0xFFFFFFFFu) ^ 0xAu);

    // A first call with 0 leaves the state at zero.
    mvrxGetApiVersion(0);
    EXPECT_EQ(mvrxGetApiVersion(0u), kMvApiVersion);
    // The previous call passed 0 in the zero state and stored nothing, so this one counts as a
    // first call again.
    EXPECT_EQ(mvrxGetApiVersion(5u), kMvApiVersion);
    mvrxGetApiVersion(0);
}

#if defined(__x86_64__)
TEST(ApiVersionTest, ExportBeginsWithAShortJumpOverTheVersionField) {
    // Two bytes for the jump and four for the field it skips.
    unsigned char code[6];
    std::memcpy(code, reinterpret_cast<const void*>(&mvrxGetApiVersion), sizeof code);
    // 0xEB is the x86 short jump, and its displacement of 4 counts from the end of the two-byte
    // instruction, so execution resumes at offset 6, just past the field.
    EXPECT_EQ(code[0], 0xEB);
    EXPECT_EQ(code[1], 0x04);
    std::uint32_t field = 0;
    // Copied rather than read through a pointer, because offset 2 is not aligned for a 32-bit
    // value.
    std::memcpy(&field, code + 2, sizeof field);
    EXPECT_EQ(field, kMvApiVersion);
}
#endif

}  // namespace
