// The module loader against the test modules, each of which fails at one step: the failure is
// reported with its reason, everything done before it is undone, and the host can go on.
#include <win32/elf_check.h>
#include <morvane/loader.h>
#include <morvane/registry.h>
#include "support/test_ui.h"
#include <win32/library.h>
#include <win32/ui.h>

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>
#include <string>

namespace {

namespace fs = std::filesystem;

// Loads real shared objects through morvane::loadModule and checks what the host is left with
// afterwards. The LoaderTest fixture installs a TestUserInterface, so the text that modules print
// while they attach, initialise, unload and detach becomes a trace that the tests compare as one
// string. The helpers before the fixture ask the dynamic loader and the window model directly
// instead of trusting the module loader's own list. The registry and the loaded modules are state
// of the whole process, so the fixture clears them around the tests. Damaged files are made at run
// time, from a few bytes of text or from a copy of units.mvx.
fs::path testModule(const std::string& name) {
    return fs::path(MV_BIN_DIR) / "testmodules" / ("mvt_" + name + ".mvx");
}

// Whether the shared object is still mapped into the process.
bool mapped(const fs::path& file) {
    // RTLD_NOLOAD makes dlopen answer with a handle only if the object is resident already, so
    // asking never maps it. A handle that does come back counts as one more reference, which has
    // to be closed again or the object would stay mapped because of this check.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

// The references the window model holds on the file as a code module, not counting our own.
int codeModuleReferences(const fs::path& file) {
    // Registering is the way to get at the module's count, and it adds a reference of its own.
    // With nothing else holding the file the count is 1 and the answer 0. fs::canonical throws for
    // a path that does not exist, so the file must be there.
    HMODULE module = win32::registerCodeModule(fs::canonical(file));
    const int references = win32::moduleReferenceCount(module) - 1;
    win32::unregisterCodeModule(module);
    return references;
}

class LoaderTest : public ::testing::Test {
  protected:
    void SetUp() override { morvane::resetRegistryForTests(); }
    void TearDown() override {
        // Modules go before the registry is reset: unloading still runs their code, which may take
        // its own commands and services out of the registry.
        morvane::unloadAllModules();
        morvane::resetRegistryForTests();
    }

    // Looks for leftovers in four separate places: the loader's list, the command stack, the
    // process's mappings and the window model's references. It expects no module at all to be
    // loaded, so it cannot be used while a second one is still in.
    void expectNothingLeft(const fs::path& file) {
        EXPECT_TRUE(morvane::loadedModules().empty());
        EXPECT_TRUE(morvane::commandsOf().empty());
        EXPECT_FALSE(mapped(file));
        EXPECT_EQ(codeModuleReferences(file), 0);
    }

    morvane::TestUserInterface ui;
    // Declared after ui, so it is constructed later and destroyed earlier: the installed interface
    // never outlives the object it refers to.
    win32::ScopedUserInterface installed{ui};
};

// One module that fails to load. The reason is looked for as a part of the message, while the
// lifecycle text must equal the whole output.
struct FailingModule {
    const char* name;
    const wchar_t* reason;
    const wchar_t* lifecycle;  // what the module saw
};

TEST_F(LoaderTest, EachFailingStepIsReportedAndUndone) {
    // The traces show how far each load came. Without DllMain nothing runs; once attach was
    // called, detach follows even if attach itself failed. refuse_init gets as far as init and is
    // then detached, without an unload message, since it never counted as loaded.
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
        // One interface serves the whole loop, so the previous module's trace must go before the
        // exact comparison below.
        ui.clearOutput();
        const fs::path file = testModule(c.name);
        const auto result = morvane::loadModule(file);
        EXPECT_FALSE(result.ok());
        // rfind with position 0 tries a match at the very start only, which makes this a
        // starts-with test. The message names the canonical path, whatever spelling the caller
        // used.
        EXPECT_EQ(result.why().rfind(L"Cannot load " + fs::canonical(file).wstring() + L": ", 0), 0u)
            << result.why();
        EXPECT_NE(result.why().find(c.reason), std::wstring::npos) << result.why();
        EXPECT_EQ(result.why().find(L'\n'), std::wstring::npos);
        EXPECT_EQ(ui.output(), c.lifecycle);
        // Checked within the loop, so that leftovers are pinned on the module that caused them and
        // the next one starts from an empty host.
        expectNothingLeft(file);
    }
    // The host goes on: a good module still loads.
    EXPECT_TRUE(morvane::loadModule(testModule("good")).ok());
}

TEST_F(LoaderTest, FilesThatAreNoModulesAreRefusedWithTheirReason) {
    // The process id keeps test processes that run at the same time out of each other's folder.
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
        {folder / "garbage.mvx", L": it is not an ELF file."},
        {fs::path(), L"without a file name"},
    };
    for (const auto& c : cases) {
        const auto result = morvane::loadModule(c.file);
        EXPECT_FALSE(result.ok());
        EXPECT_NE(result.why().find(c.reason), std::wstring::npos) << result.why();
    }
    EXPECT_TRUE(morvane::loadedModules().empty());
    // No output means that no module code ran for any of these paths.
    EXPECT_TRUE(ui.output().empty());
    fs::remove_all(folder);
}

// A file that cannot be opened gives an empty vector rather than an error, so callers have to
// check the size.
std::vector<char> fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The dynamic loader maps a damaged object as it stands and faults on the missing part: each
// must be refused before it, with its reason.
TEST_F(LoaderTest, DamagedAndForeignObjectsAreRefusedBeforeTheyAreMapped) {
    const auto whole = fileBytes(fs::path(MV_BIN_DIR) / "units.mvx");
    // The longest cut below is 65000 bytes. The file must be longer, both for that cut to be
    // damage at all and for the iterator arithmetic to stay inside the vector.
    ASSERT_GT(whole.size(), 65000u);
    const fs::path folder = fs::path(::testing::TempDir()) / ("loader_test_elf_" + std::to_string(getpid()));
    fs::create_directories(folder);
    struct Case {
        std::size_t length;
        std::size_t patchAt = 0;  // with patch: one byte of the header changed
        // An int rather than a char, so that -1 for "no patch" stays distinct from all byte
        // values.
        int patch = -1;
        const wchar_t* reason;
    };
    // The short lengths stop at successive stages of the check: 3 bytes cannot hold the four-byte
    // ELF magic, 40 end inside the 64-byte header, and 100 hold the header but not the program
    // headers it points to. The patched cases keep the full length, so that the one changed header
    // byte is what gets them refused; 0x28 at byte 18, for instance, is the machine 40 of the
    // message.
    std::vector<Case> cases = {
        {0, 0, -1, L"it is not an ELF file."},
        {3, 0, -1, L"it is not an ELF file."},
        {40, 0, -1, L"it ends inside its ELF header (40 bytes)."},
        {100, 0, -1, L"its program headers lie beyond the end of the file"},
        {whole.size(), 4, 1, L"it is built for 32-bit code where this machine runs 64-bit."},
        {whole.size(), 5, 2, L"its byte order is not this machine's."},
        {whole.size(), 18, 0x28, L"it is built for machine 40 where this machine is"},
        {whole.size(), 16, ET_EXEC, L"it is no shared object (ELF type 2)."},
        {whole.size(), 54, 0x20, L"its program header table is malformed."},
    };
    // Cuts at 1000, 5000 and so on up to 65000, 17 in all. Here the headers are whole, and the
    // refusal must come from a segment that runs past the end of the file.
    for (std::size_t length = 1000; length <= 65000; length += 4000) {
        cases.push_back({length, 0, -1, L"its loadable segment "});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " bytes, byte " + std::to_string(c.patchAt) + " = " +
                     std::to_string(c.patch));
        // Cuts and patches a copy, since whole has to stay intact for the later cases and for the
        // last check.
        auto bytes = std::vector<char>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.length));
        if (c.patch >= 0) {
            bytes[c.patchAt] = static_cast<char>(c.patch);
        }
        const fs::path file = folder / "t.mvx";
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // loader sees the complete file. Truncating matters because all cases reuse the same path.
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const auto result = morvane::loadModule(file);
        EXPECT_FALSE(result.ok());
        EXPECT_NE(result.why().find(c.reason), std::wstring::npos) << result.why();
        EXPECT_EQ(result.why().find(L'\n'), std::wstring::npos);
        EXPECT_FALSE(mapped(file));
        // The same check on the bytes themselves.
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        EXPECT_FALSE(win32::elfProblem(std::span(data, bytes.size())).empty());
    }
    // The counter-check: the untouched bytes give an empty text, so the refusals above come from
    // the damage and not from a check that refuses everything.
    EXPECT_TRUE(
        win32::elfProblem(std::span(reinterpret_cast<const unsigned char*>(whole.data()), whole.size()))
            .empty());
    EXPECT_TRUE(morvane::loadedModules().empty());
    fs::remove_all(folder);
}

TEST_F(LoaderTest, AGoodModuleLoadsRunsAndUnloadsCompletely) {
    const fs::path file = testModule("good");
    const auto loaded = morvane::loadModule(file);
    ASSERT_TRUE(loaded.ok()) << loaded.why();
    // Its attach got an instance handle and its initialise message a packet.
    EXPECT_EQ(ui.output(), L"[good] attach\n[good] init\n");
    // Must stop the test on failure, as front() on an empty list is undefined.
    ASSERT_EQ(morvane::loadedModules().size(), 1u);
    const auto module = morvane::loadedModules().front();
    EXPECT_EQ(module.name, L"mvt_good");
    EXPECT_EQ(win32::moduleFileName(module.instance), fs::canonical(file));
    EXPECT_TRUE(mvrxServiceIsRegistered(L"MvtService_good"));

    const auto hello = morvane::findCommand(L"salut");
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->group, L"MVT_good");
    ui.clearOutput();
    // Runs code inside the module, so it has to happen before the unload below; afterwards this
    // pointer leads into unmapped memory.
    hello->function();
    EXPECT_EQ(ui.output(), L"[good] Hello from the test module.\n");

    // Exports are the module's own: a symbol of a library it uses is not one of them.
    using Warning = std::int32_t (*)();
    auto* warning = reinterpret_cast<Warning>(morvane::findModuleExport(L"MVT_GOOD", "showInsUnitsWarning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning(), 7);
    // A plain dlsym on a module's handle also searches the libraries it depends on and would find
    // malloc there.
    EXPECT_EQ(morvane::findModuleExport(L"mvt_good", "malloc"), nullptr);
    EXPECT_EQ(morvane::findModuleExport(L"mvt_good", "noSuchExport"), nullptr);
    EXPECT_EQ(morvane::findModuleExport(L"other", "showInsUnitsWarning"), nullptr);
    std::wstring owner;
    EXPECT_EQ(morvane::findAnyModuleExport("showInsUnitsWarning", &owner), reinterpret_cast<void*>(warning));
    EXPECT_EQ(owner, L"mvt_good");

    // Loaded once only, by any name of its file.
    const auto again = morvane::loadModule(file);
    EXPECT_FALSE(again.ok());
    EXPECT_NE(again.why().find(L"loaded already"), std::wstring::npos);
    EXPECT_EQ(morvane::loadedModules().size(), 1u);

    ui.clearOutput();
    const auto unloaded = morvane::unloadModule(L"MVT_Good");
    EXPECT_TRUE(unloaded.ok());
    EXPECT_EQ(unloaded.value(), L"Unloaded mvt_good.");
    // The unload message comes while the module is still attached, the detach after it.
    EXPECT_EQ(ui.output(), L"[good] unload\n[good] detach\n");
    EXPECT_FALSE(mvrxServiceIsRegistered(L"MvtService_good"));
    // From here on the addresses in warning and hello are stale and must not be called.
    expectNothingLeft(file);
    EXPECT_EQ(morvane::findAnyModuleExport("showInsUnitsWarning"), nullptr);

    const auto unknown = morvane::unloadModule(L"mvt_good");
    EXPECT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.why(), L"No module named mvt_good is loaded.");
}

TEST_F(LoaderTest, ModulesAreNamedByStemFileNameOrPath) {
    const fs::path good = testModule("good");
    const fs::path leaky = testModule("leaky");
    // Every round loads the module afresh, because the round before has unloaded it under another
    // of its names.
    const std::wstring names[] = {L"mvt_good", L"MVT_GOOD.MVX", good.wstring()};
    for (const auto& name : names) {
        ASSERT_TRUE(morvane::loadModule(good).ok());
        EXPECT_TRUE(morvane::unloadModule(name).ok()) << name;
        EXPECT_TRUE(morvane::loadedModules().empty());
    }
    // A module that leaves its commands behind loses them with its code.
    ASSERT_TRUE(morvane::loadModule(leaky).ok());
    const auto result = morvane::unloadModule(L"mvt_leaky.mvx");
    EXPECT_TRUE(result.ok());
    // The count appears only when something was left over: mvt_good removes its own commands and
    // gets the bare "Unloaded mvt_good." in the test above.
    EXPECT_EQ(result.value(), L"Unloaded mvt_leaky. 4 command(s) it left registered were removed.");
    expectNothingLeft(leaky);
}

TEST_F(LoaderTest, UnloadAllTakesTheLastLoadedFirst) {
    ASSERT_TRUE(morvane::loadModule(testModule("good")).ok());
    ASSERT_TRUE(morvane::loadModule(testModule("leaky")).ok());
    // Drops the attach and init lines of both loads, so that the comparison sees the unloading
    // alone.
    ui.clearOutput();
    morvane::unloadAllModules();
    // Each module is finished, unload and detach, before the next one begins.
    EXPECT_EQ(ui.output(), L"[leaky] unload\n[leaky] detach\n[good] unload\n[good] detach\n");
    EXPECT_TRUE(morvane::loadedModules().empty());
    EXPECT_TRUE(morvane::commandsOf().empty());
}

}  // namespace
