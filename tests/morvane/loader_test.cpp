// The module loader against the test modules, each of which fails at one step: the failure is
// reported with its reason, everything done before it is undone, and the host can go on.
#include <morvane/loader.h>
#include <morvane/registry.h>
#include "tests/support/test_ui.h"
#include <win32/library.h>
#include <win32/ui.h>

#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path testModule(const std::string& name) {
    return fs::path(MV_BIN_DIR) / "testmodules" / ("mvt_" + name + ".mvx");
}

// Whether the shared object is still mapped into the process.
bool mapped(const fs::path& file) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

// The references the window model holds on the file as a code module, not counting our own.
int codeModuleReferences(const fs::path& file) {
    HMODULE module = win32::registerCodeModule(fs::canonical(file));
    const int references = win32::moduleReferenceCount(module) - 1;
    win32::unregisterCodeModule(module);
    return references;
}

class LoaderTest : public ::testing::Test {
  protected:
    void SetUp() override { morvane::resetRegistryForTests(); }
    void TearDown() override {
        morvane::unloadAllModules();
        morvane::resetRegistryForTests();
    }

    void expectNothingLeft(const fs::path& file) {
        EXPECT_TRUE(morvane::loadedModules().empty());
        EXPECT_TRUE(morvane::commandsOf().empty());
        EXPECT_FALSE(mapped(file));
        EXPECT_EQ(codeModuleReferences(file), 0);
    }

    morvane::TestUserInterface ui;
    win32::ScopedUserInterface installed{ui};
};

struct FailingModule {
    const char* name;
    const wchar_t* reason;
    const wchar_t* lifecycle;  // what the module saw
};

TEST_F(LoaderTest, EachFailingStepIsReportedAndUndone) {
    const FailingModule cases[] = {
        {"no_dllmain", L"it lacks the export DllMain.", L""},
        {"attach_false", L"its process attach (DllMain) failed.",
         L"[attach_false] attach\n[attach_false] detach\n"},
        {"no_api_version", L"it lacks the export mvrxGetApiVersion.",
         L"[no_api_version] attach\n[no_api_version] detach\n"},
        {"no_entry_point", L"it lacks the export mvrxEntryPoint.",
         L"[no_entry_point] attach\n[no_entry_point] detach\n"},
        {"wrong_constant", L"the API-version handshake answered 0x4D560017 where 0x4D560117 was expected.",
         L"[wrong_constant] attach\n[wrong_constant] detach\n"},
        {"wrong_second", L"to the second value where", L"[wrong_second] attach\n[wrong_second] detach\n"},
#if defined(__x86_64__)
        {"wrong_field",
         L"the version field of mvrxGetApiVersion holds 0x4D560118 where 0x4D560117 was expected.",
         L"[wrong_field] attach\n[wrong_field] detach\n"},
#endif
        // It registered its commands before refusing: they go with its code.
        {"refuse_init", L"it refused initialisation (mvrxEntryPoint answered 3).",
         L"[refuse_init] attach\n[refuse_init] init\n[refuse_init] detach\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clearOutput();
        const fs::path file = testModule(c.name);
        const auto result = morvane::loadModule(file);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message.rfind(L"Cannot load " + fs::canonical(file).wstring() + L": ", 0), 0u)
            << result.message;
        EXPECT_NE(result.message.find(c.reason), std::wstring::npos) << result.message;
        EXPECT_EQ(result.message.find(L'\n'), std::wstring::npos);
        EXPECT_EQ(ui.output(), c.lifecycle);
        expectNothingLeft(file);
    }
    // The host goes on: a good module still loads.
    EXPECT_TRUE(morvane::loadModule(testModule("good")).ok);
}

TEST_F(LoaderTest, FilesThatAreNoModulesAreRefusedWithTheirReason) {
    const fs::path folder =
        fs::path(::testing::TempDir()) / ("loader_test_files_" + std::to_string(getpid()));
    fs::create_directories(folder);
    { std::ofstream(folder / "garbage.mvx") << "this is not an ELF file\n"; }
    struct Case {
        fs::path file;
        const wchar_t* reason;
    } cases[] = {
        {folder / "missing.mvx", L": no such file."},
        {folder, L": not a file."},
        {folder / "garbage.mvx", L": not a shared object ("},
        {fs::path(), L"without a file name"},
    };
    for (const auto& c : cases) {
        const auto result = morvane::loadModule(c.file);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.message.find(c.reason), std::wstring::npos) << result.message;
    }
    EXPECT_TRUE(morvane::loadedModules().empty());
    EXPECT_TRUE(ui.output().empty());
    fs::remove_all(folder);
}

TEST_F(LoaderTest, AGoodModuleLoadsRunsAndUnloadsCompletely) {
    const fs::path file = testModule("good");
    const auto loaded = morvane::loadModule(file);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    // Its attach got an instance handle and its initialise message a packet.
    EXPECT_EQ(ui.output(), L"[good] attach\n[good] init\n");
    ASSERT_EQ(morvane::loadedModules().size(), 1u);
    const auto module = morvane::loadedModules().front();
    EXPECT_EQ(module.name, L"mvt_good");
    EXPECT_EQ(win32::moduleFileName(module.instance), fs::canonical(file));
    EXPECT_TRUE(mvrxServiceIsRegistered(L"MvtService_good"));

    const auto hello = morvane::findCommand(L"salut");
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->group, L"MVT_good");
    ui.clearOutput();
    hello->function();
    EXPECT_EQ(ui.output(), L"[good] Hello from the test module.\n");

    // Exports are the module's own: a symbol of a library it uses is not one of them.
    using Warning = std::int32_t (*)();
    auto* warning = reinterpret_cast<Warning>(morvane::findModuleExport(L"MVT_GOOD", "showInsUnitsWarning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning(), 7);
    EXPECT_EQ(morvane::findModuleExport(L"mvt_good", "malloc"), nullptr);
    EXPECT_EQ(morvane::findModuleExport(L"mvt_good", "noSuchExport"), nullptr);
    EXPECT_EQ(morvane::findModuleExport(L"other", "showInsUnitsWarning"), nullptr);
    std::wstring owner;
    EXPECT_EQ(morvane::findAnyModuleExport("showInsUnitsWarning", &owner), reinterpret_cast<void*>(warning));
    EXPECT_EQ(owner, L"mvt_good");

    // Loaded once only, by any name of its file.
    const auto again = morvane::loadModule(file);
    EXPECT_FALSE(again.ok);
    EXPECT_NE(again.message.find(L"loaded already"), std::wstring::npos);
    EXPECT_EQ(morvane::loadedModules().size(), 1u);

    ui.clearOutput();
    const auto unloaded = morvane::unloadModule(L"MVT_Good");
    EXPECT_TRUE(unloaded.ok);
    EXPECT_EQ(unloaded.message, L"Unloaded mvt_good.");
    EXPECT_EQ(ui.output(), L"[good] unload\n[good] detach\n");
    EXPECT_FALSE(mvrxServiceIsRegistered(L"MvtService_good"));
    expectNothingLeft(file);
    EXPECT_EQ(morvane::findAnyModuleExport("showInsUnitsWarning"), nullptr);

    const auto unknown = morvane::unloadModule(L"mvt_good");
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.message, L"No module named mvt_good is loaded.");
}

TEST_F(LoaderTest, ModulesAreNamedByStemFileNameOrPath) {
    const fs::path good = testModule("good");
    const fs::path leaky = testModule("leaky");
    const std::wstring names[] = {L"mvt_good", L"MVT_GOOD.MVX", good.wstring()};
    for (const auto& name : names) {
        ASSERT_TRUE(morvane::loadModule(good).ok);
        EXPECT_TRUE(morvane::unloadModule(name).ok) << name;
        EXPECT_TRUE(morvane::loadedModules().empty());
    }
    // A module that leaves its commands behind loses them with its code.
    ASSERT_TRUE(morvane::loadModule(leaky).ok);
    const auto result = morvane::unloadModule(L"mvt_leaky.mvx");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, L"Unloaded mvt_leaky. 4 command(s) it left registered were removed.");
    expectNothingLeft(leaky);
}

TEST_F(LoaderTest, UnloadAllTakesTheLastLoadedFirst) {
    ASSERT_TRUE(morvane::loadModule(testModule("good")).ok);
    ASSERT_TRUE(morvane::loadModule(testModule("leaky")).ok);
    ui.clearOutput();
    morvane::unloadAllModules();
    EXPECT_EQ(ui.output(), L"[leaky] unload\n[leaky] detach\n[good] unload\n[good] detach\n");
    EXPECT_TRUE(morvane::loadedModules().empty());
    EXPECT_TRUE(morvane::commandsOf().empty());
}

}  // namespace
