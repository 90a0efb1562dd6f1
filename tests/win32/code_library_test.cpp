// Code libraries through the Windows calls: loading by the system's search, exported functions,
// module handles by name and by address, and module file names.
#include <win32/format.h>
#include <win32/problems.h>
#include <win32/windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The length returned leaves out the terminator, so the string is built from it and not by
// searching for the end. A failed call gives 0 and therefore an empty string.
std::wstring moduleFile(HMODULE module) {
    wchar_t buffer[4096] = {};
    const DWORD length = GetModuleFileNameW(module, buffer, 4096);
    return std::wstring(buffer, length);
}

// Only its address is used: it stands for code that lies inside the test program.
int localFunction() {
    return 0;
}

TEST(CodeLibraryTest, ABareNameLoadsBySystemSearchAndHandsOutItsFunctions) {
    const HMODULE library = LoadLibraryW(L"libm.so.6");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(GetModuleHandleW(L"libm.so.6"), library);
    const std::filesystem::path file(win32::toUtf8(moduleFile(library)));
    EXPECT_TRUE(file.is_absolute()) << file;
    EXPECT_EQ(file.filename(), "libm.so.6");
    // The full path must lead to the same module as the bare name it was loaded by.
    EXPECT_EQ(GetModuleHandleW(moduleFile(library).c_str()), library);

    using Cosine = double (*)(double);
    const auto cosine = reinterpret_cast<Cosine>(GetProcAddress(library, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);

    // Cleared first, so that the code read below can only come from the failed lookup.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetProcAddress(library, "noSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(library, nullptr), nullptr);

    // A second load counts a reference: the module stays until the last FreeLibrary.
    EXPECT_EQ(LoadLibraryW(L"libm.so.6"), library);
    // Two loads make two references. The first release leaves one, so the module is still found;
    // the second drops it. The GetModuleHandleW calls in between add none, or the module would
    // remain.
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(GetModuleHandleW(L"libm.so.6"), library);
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(GetModuleHandleW(L"libm.so.6"), nullptr);
    // The handle is stale by now and must be refused with an error, not followed.
    EXPECT_EQ(GetProcAddress(library, "cos"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(CodeLibraryTest, ThatWhichIsNoLibraryDoesNotLoad) {
    // A bare name goes through the system's search and a path does not; both must end in the same
    // error.
    for (const wchar_t* name : {L"noSuchLibrary.so", L"/no/such/folder/library.so"}) {
        SCOPED_TRACE(win32::toUtf8(name));
        EXPECT_EQ(LoadLibraryW(name), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
        EXPECT_EQ(GetModuleHandleW(name), nullptr);
    }
}

TEST(CodeLibraryTest, TheProgramIsAModuleFoundByNameAndByAddress) {
    const HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    // On Linux this link leads to the running executable, which gives an expected path that does
    // not depend on the calls under test.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(moduleFile(program), win32::fromUtf8(self.native()));
    EXPECT_EQ(moduleFile(nullptr), moduleFile(program));
    EXPECT_EQ(GetModuleHandleW(win32::fromUtf8(self.filename().native()).c_str()), program);

    HMODULE holder = nullptr;
    // With FROM_ADDRESS the name parameter carries an address instead of text. UNCHANGED_REFCOUNT
    // means that no FreeLibrary is owed for the handle.
    ASSERT_TRUE(GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&localFunction), &holder));
    EXPECT_EQ(holder, program);
    // A local variable lies on the stack, which belongs to no module.
    int data = 0;
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&data),
                                    &holder));
    EXPECT_FALSE(GetModuleHandleExW(0, nullptr, nullptr));
}

TEST(CodeLibraryTest, AModuleFileNameIsCutToTheBufferAndAlwaysTerminated) {
    const std::wstring whole = moduleFile(nullptr);
    // The path must be longer than the four characters that fit beside the terminator, or nothing
    // would be cut.
    ASSERT_GT(whole.size(), 4u);
    // Filled with non-zero characters, so the terminator found below must have been written by the
    // call.
    wchar_t buffer[5] = {L'x', L'x', L'x', L'x', L'x'};
    // A cut name answers the buffer size, 5, although only 4 characters and the terminator were
    // stored; a name that fits answers its length without the terminator.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 5), 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(buffer), whole.substr(0, 4));
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 0), 0u);

    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(std::uintptr_t{0x8}), buffer, 5), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace

// A truncated shared object faults inside the dynamic loader once mapped; it must be refused
// before that, with its reason.
TEST(CodeLibraryTest, ATruncatedObjectIsRefusedBeforeItIsMapped) {
    const std::filesystem::path whole = std::filesystem::path(MV_BIN_DIR) / "KsApplicationFrame.so";
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Ensures that the 4000 bytes written below are less than half of the object. It also stops
    // the test here if the file could not be read, as `bytes` is then empty.
    ASSERT_GT(bytes.size(), 8000U);
    const std::filesystem::path cut = std::filesystem::temp_directory_path() / "mv_truncated_library.so";
    // The stream is a temporary, closed at the end of this statement, so the cut file is complete
    // on disk before it is loaded.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), 4000);
    std::wstring reported;
    // The reporter holds `reported` by reference and must be taken off before the test returns.
    // The checks in between are EXPECTs, which do not leave the function early when they fail.
    win32::setProblemReporter([&](const std::wstring& line) { reported = line; });
    EXPECT_EQ(LoadLibraryW(win32::fromUtf8(cut.native()).c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
    win32::setProblemReporter(nullptr);
    EXPECT_NE(reported.find(L"refused: "), std::wstring::npos) << win32::toUtf8(reported);
    std::filesystem::remove(cut);
}
