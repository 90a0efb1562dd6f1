// The stand-in loader: handles and references, the search list, LoadStringW's forms, code
// modules, and damaged files made from the real library's bytes.
#include "support/pe_bytes.h"
#include "support/temp_folder.h"

#include <win32/dialog_template.h>
#include <win32/library.h>
#include <win32/resources.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pe_bytes::Bytes;

// MV_BIN_DIR must expand to a string literal, because it is joined to the file name at compile
// time.
const fs::path kLibrary = MV_BIN_DIR "/unitsRes.dll";

// Gives each test a scratch folder for copies of the real library, and that library's bytes for
// making altered ones. The tests change process-wide state, such as loaded modules and the search
// list, so they free what they load and TearDown resets the list.
class Loader : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        original_ = pe_bytes::readFile(kLibrary);
    }
    // The search list outlives the fixture. Left set, it would send bare names in a later test to
    // this test's folder.
    void TearDown() override { win32::setLibrarySearchPath({}); }

    HMODULE load(const fs::path& file) { return LoadLibraryW(file.wstring().c_str()); }

    // scratch_ must stay declared before dir_, since members are initialised in declaration order
    // and dir_ is taken from scratch_.
    testsupport::TempFolder scratch_{"mv-res"};
    const fs::path dir_ = scratch_.path();
    Bytes original_;
};

TEST_F(Loader, SameFileAnswersSameHandleAndCountsReferences) {
    fs::create_directories(dir_ / "sub");
    fs::copy_file(kLibrary, dir_ / "unitsRes.dll");
    // "sub" holds no library, so the bare name below is found only in the second folder of the
    // list. The folder must exist all the same for the path through "sub/.." to resolve.
    win32::setLibrarySearchPath({dir_ / "sub", dir_});

    HMODULE first = load(dir_ / "unitsRes.dll");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(load(dir_ / "sub" / ".." / "unitsRes.dll"), first);
    EXPECT_EQ(LoadLibraryW(L"unitsRes.dll"), first);
    // Three spellings of one file, namely the full path, the path through ".." and the bare name,
    // each added a reference to the same module.
    EXPECT_EQ(win32::moduleReferenceCount(first), 3);
    EXPECT_EQ(win32::moduleFileName(first).string(), fs::canonical(dir_ / "unitsRes.dll").string());

    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(win32::loadString(first, 1), L"UNITS") << "still loaded once";
    EXPECT_TRUE(FreeLibrary(first));
    // The third release unloads the module. From here the handle is stale: the count is 0, another
    // release fails, and lookups of strings, templates and the file name come back empty.
    EXPECT_EQ(win32::moduleReferenceCount(first), 0);
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(win32::loadString(first, 1).has_value());
    EXPECT_FALSE(win32::loadDialogTemplate(first, 500).has_value());
    EXPECT_TRUE(win32::moduleFileName(first).empty());

    HMODULE again = load(dir_ / "unitsRes.dll");
    EXPECT_NE(again, first) << "a freed handle is never given out again";
    FreeLibrary(again);
}

// A template is decoded once per load of its library: every dialog shares it, a dialog still
// open keeps it past the library, and the library loaded again decodes it anew.
TEST_F(Loader, DialogTemplatesAreDecodedOnceAndSharedWhileTheLibraryStays) {
    fs::copy_file(kLibrary, dir_ / "unitsRes.dll");
    HMODULE module = load(dir_ / "unitsRes.dll");
    ASSERT_NE(module, nullptr);
    const auto first = win32::sharedDialogTemplate(module, 500);
    ASSERT_NE(first, nullptr);
    // Pointers are compared here, not contents: the second request must give the very same object.
    EXPECT_EQ(win32::sharedDialogTemplate(module, 500), first);
    EXPECT_EQ(win32::sharedDialogTemplate(module, 9999), nullptr);
    // loadDialogTemplate returns a template of the caller's own, so only its contents can be
    // compared with the shared one.
    const auto copy = win32::loadDialogTemplate(module, 500);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->items.size(), first->items.size());
    EXPECT_EQ(copy->title, first->title);

    // The title is copied before the library goes, to have something independent to compare with
    // afterwards.
    const std::wstring title = first->title;
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(win32::sharedDialogTemplate(module, 500), nullptr);
    EXPECT_EQ(first->title, title) << "the shared template outlives its library";
    HMODULE again = load(dir_ / "unitsRes.dll");
    const auto fresh = win32::sharedDialogTemplate(again, 500);
    ASSERT_NE(fresh, nullptr);
    // first is still held, so its address cannot have been reused, and a different pointer really
    // means a new decoding.
    EXPECT_NE(fresh, first);
    FreeLibrary(again);
}

TEST_F(Loader, BareNamesAreSearchedInOrderAndPathsTakenAsGiven) {
    const auto defaults = win32::librarySearchPath();
    // Before a test sets a list, the only folder searched is the one that holds the running
    // program.
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_EQ(defaults[0].string(), fs::read_symlink("/proc/self/exe").parent_path().string());

    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    fs::create_directories(dir_ / "c" / "unitsRes.dll");  // a folder of that name is no library
    fs::copy_file(kLibrary, dir_ / "a" / "unitsRes.dll");
    fs::copy_file(kLibrary, dir_ / "b" / "unitsRes.dll");
    // The order given decides: "c" offers only a folder of that name and is passed over, then "b"
    // wins although "a" has the file too.
    win32::setLibrarySearchPath({dir_ / "c", dir_ / "b", dir_ / "a"});
    HMODULE found = LoadLibraryW(L"unitsRes.dll");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(win32::moduleFileName(found).string(), fs::canonical(dir_ / "b" / "unitsRes.dll").string());
    FreeLibrary(found);

    // The last error is cleared first, so the code checked afterwards must come from this call and
    // not from an earlier one.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(L"missing.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // A name with a folder is not searched for.
    SetLastError(0);
    // No such file lies directly in dir_. The copies in "a" and "b" are on the search list, yet
    // they must not be used for a full path.
    EXPECT_EQ(load(dir_ / "unitsRes.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(L""), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);

    win32::setLibrarySearchPath({});
    EXPECT_EQ(LoadLibraryW(L"unitsRes.dll"), nullptr) << "not beside the test program";
}

TEST_F(Loader, LoadStringWCopiesTruncatesOrLendsTheString) {
    HMODULE module = load(kLibrary);
    ASSERT_NE(module, nullptr);
    wchar_t buffer[16];
    // The filler shows that the terminating zero is written by the call and was not in the buffer
    // before.
    std::fill(std::begin(buffer), std::end(buffer), L'?');

    EXPECT_EQ(LoadStringW(module, 2, buffer, 16), 7);
    EXPECT_EQ(std::wstring(buffer), L"DDUNITS");
    // The size counts the terminator: 4 leaves room for "DDU", and 1 leaves room for the zero
    // alone, which gives a length of 0.
    EXPECT_EQ(LoadStringW(module, 2, buffer, 4), 3);
    EXPECT_EQ(std::wstring(buffer), L"DDU");
    EXPECT_EQ(LoadStringW(module, 2, buffer, 1), 0);
    EXPECT_EQ(buffer[0], L'\0');

    const wchar_t* lent = nullptr;
    // With size 0 the buffer argument is really the address of a pointer, which is set to the
    // string itself instead of receiving a copy. The text is then read by the returned length,
    // because strings in a resource block are counted and not terminated.
    EXPECT_EQ(LoadStringW(module, 2, reinterpret_cast<LPWSTR>(&lent), 0), 7);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(std::wstring(lent, 7), L"DDUNITS");

    // Marked again so that the empty string seen after the failed call must have been written by
    // it.
    buffer[0] = L'?';
    SetLastError(0);
    EXPECT_EQ(LoadStringW(module, 4, buffer, 16), 0) << "string 4 does not exist";
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(LoadStringW(module, 0x12345, buffer, 16), 0);
    EXPECT_EQ(LoadStringW(nullptr, 2, buffer, 16), 0);
    EXPECT_EQ(LoadStringW(module, 2, nullptr, 16), 0);
    FreeLibrary(module);
}

TEST_F(Loader, CodeModulesHaveHandlesButNoResources) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    // The test program registers itself as a module. References count as for a library, so two
    // registrations need two calls to unregister before the handle is dropped.
    HMODULE code = win32::registerCodeModule(self);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(win32::moduleFileName(code).string(), self.string());
    EXPECT_EQ(win32::registerCodeModule(self), code);
    EXPECT_EQ(win32::moduleReferenceCount(code), 2);
    win32::unregisterCodeModule(code);
    EXPECT_EQ(win32::moduleReferenceCount(code), 1);
    EXPECT_FALSE(win32::loadString(code, 1).has_value());
    EXPECT_FALSE(win32::findResource(code, RT_STRING_ID, 1).has_value());
    EXPECT_FALSE(win32::loadDialogTemplate(code, 500).has_value());
    wchar_t buffer[8] = L"x";
    EXPECT_EQ(LoadStringW(code, 1, buffer, 8), 0);
    win32::unregisterCodeModule(code);
    EXPECT_TRUE(win32::moduleFileName(code).empty());
}

TEST_F(Loader, LastErrorBelongsToItsThread) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    // A new thread starts with no error, and what it sets stays its own. The join makes sure its
    // write has happened before this thread's value is checked.
    std::thread([] {
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        SetLastError(ERROR_MOD_NOT_FOUND);
    }).join();
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
}

TEST_F(Loader, StringsDecodeUtf16IncludingPairs) {
    // String 27 "Architectural" becomes U+1F600, a lone low surrogate, then "chitectural".
    Bytes bytes = original_;
    // Strings are stored in blocks of 16, and block ids start at 1. String 27 is therefore in
    // block (27 >> 4) + 1 = 2, at slot 27 & 15 = 11.
    const auto block = pe_bytes::resource(bytes, 6, (27 >> 4) + 1);
    std::size_t at = block.data;
    // Walks over the 11 strings in front. Each takes a two-byte length and two bytes per unit, so
    // an empty one still takes two bytes.
    for (int i = 0; i < (27 & 15); ++i) {
        at += 2 + 2 * pe_bytes::get(bytes, at, 2);
    }
    // The length word at the start is left alone, so the new units replace "Arc". The 13 stored
    // units then decode to 12 characters, since the pair makes one.
    pe_bytes::put(bytes, at + 2, 2, 0xD83D);
    pe_bytes::put(bytes, at + 4, 2, 0xDE00);
    pe_bytes::put(bytes, at + 6, 2, 0xDC00);
    pe_bytes::writeFile(dir_ / "utf16.dll", bytes);
    HMODULE module = load(dir_ / "utf16.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(win32::loadString(module, 27), std::wstring(L"\U0001F600\uFFFD") + L"hitectural");
    FreeLibrary(module);
}

// A damaged copy of the real library: either refused, or loaded with the damaged resource
// reported missing while the rest stays readable.
struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
    // Refused means that the load itself fails. With the other two outcomes the load succeeds and
    // only the named resource is missing.
    enum Outcome { Refused, String2Missing, Dialog500Missing } outcome;
};

// The four bytes at 0x3C hold the offset of the PE header. The table's edits look it up in the
// copy they change, so it must still be intact there.
std::size_t peAt(const Bytes& b) {
    return pe_bytes::get(b, 0x3C, 4);
}

// Offsets are taken once from the intact library and captured by value in the edits. Each edit
// therefore needs a fresh, full copy of that same library, where those offsets still hold.
std::vector<Damage> damageTable(const Bytes& real) {
    using pe_bytes::get;
    using pe_bytes::put;
    // From the PE header, the machine is at 4, the section count at 6, the optional header's size
    // at 20 and the optional header itself at 24. Within that header, the directory count is at
    // 108 and the table at 112 with 8 bytes an entry, so the resource entry, number 2, is at 112 +
    // 16 = 128. In a section header, the data size is at 16 and the file offset at 20.
    const auto l = pe_bytes::layout(real);
    // Type 6 is string tables and type 5 is dialogs. Block 1 holds the strings 0 to 15.
    const auto strings = pe_bytes::resource(real, 6, 1);
    const auto dialog = pe_bytes::resource(real, 5, 500);
    // In the tree, a directory's count of numbered entries is at 14. An entry's second word, at 4,
    // is an offset from the tree's start, and its top bit says whether it leads to another
    // directory or to a data entry.
    const std::size_t tree = l.tree;
    auto truncate = [](std::size_t length) { return [length](Bytes& b) { b.resize(length); }; };
    // The cut string blocks add up as follows: the empty string 0 takes 2 bytes and "UNITS" takes
    // 2 + 10 = 12, so string 2 starts at 14. A size of 2 + 12 + 2 + 6 keeps its length word and
    // three of its seven letters, while 2 + 12 + 1 splits the length word.
    std::vector<Damage> table = {
        {"empty file", truncate(0), Damage::Refused},
        {"one byte", truncate(1), Damage::Refused},
        {"DOS header only", truncate(0x40), Damage::Refused},
        {"cut inside the PE header", truncate(l.pe + 10), Damage::Refused},
        {"cut inside the optional header", truncate(l.optional + 100), Damage::Refused},
        {"cut inside the section table", truncate(l.sections + 20), Damage::Refused},
        {"cut inside the resource tree", truncate(tree + 20), Damage::Refused},
        {"cut one byte short", truncate(real.size() - 1), Damage::Refused},
        {"not MZ", [](Bytes& b) { b[0] = 'X'; }, Damage::Refused},
        {"e_lfanew far outside", [](Bytes& b) { put(b, 0x3C, 4, 0xFFFFFFF0); }, Damage::Refused},
        {"e_lfanew at the last bytes", [](Bytes& b) { put(b, 0x3C, 4, b.size() - 2); }, Damage::Refused},
        {"PE signature wrong", [](Bytes& b) { b[peAt(b) + 1] = 'X'; }, Damage::Refused},
        {"machine not x64", [](Bytes& b) { put(b, peAt(b) + 4, 2, 0x014C); }, Damage::Refused},
        {"PE32 magic", [](Bytes& b) { put(b, peAt(b) + 24, 2, 0x10B); }, Damage::Refused},
        {"optional header too small", [](Bytes& b) { put(b, peAt(b) + 20, 2, 64); }, Damage::Refused},
        {"more directories than fit", [](Bytes& b) { put(b, peAt(b) + 24 + 108, 4, 0x1000); },
         Damage::Refused},
        {"section count beyond file", [](Bytes& b) { put(b, peAt(b) + 6, 2, 0xFFFF); }, Damage::Refused},
        {"section data outside file", [s = l.resourceSection](Bytes& b) { put(b, s + 20, 4, 0x7FFFFF00); },
         Damage::Refused},
        {"section size beyond file", [s = l.resourceSection](Bytes& b) { put(b, s + 16, 4, 0xFFFFFFF0); },
         Damage::Refused},
        {"resource RVA in no section", [o = l.optional](Bytes& b) { put(b, o + 128, 4, 0x7FFF0000); },
         Damage::Refused},
        {"resource directory entry count huge", [tree](Bytes& b) { put(b, tree + 14, 2, 0xFFFF); },
         Damage::Refused},
        {"type entry points outside", [e = strings.typeEntry](Bytes& b) { put(b, e + 4, 4, 0xFFFFFFF0); },
         Damage::Refused},
        {"name entry points outside", [e = strings.nameEntry](Bytes& b) { put(b, e + 4, 4, 0x80FFFF00); },
         Damage::Refused},
        {"language entry points outside",
         [e = strings.languageEntry](Bytes& b) { put(b, e + 4, 4, 0x00FFFF00); }, Damage::Refused},
        {"subdirectory loops to the root",
         [e = strings.nameEntry](Bytes& b) { put(b, e + 4, 4, 0x80000000); }, Damage::Refused},
        {"two types share one directory",
         [s = strings.typeEntry, d = dialog.typeEntry](Bytes& b) { put(b, s + 4, 4, get(b, d + 4, 4)); },
         Damage::Refused},
        {"leaf where a directory belongs",
         [e = strings.typeEntry](Bytes& b) { put(b, e + 4, 4, get(b, e + 4, 4) & 0x7FFFFFFF); },
         Damage::Refused},
        {"named entry with its name outside", [e = strings.typeEntry](Bytes& b) { put(b, e, 4, 0x8FFFFFF0); },
         Damage::Refused},
        {"data entry size beyond file", [d = strings.dataEntry](Bytes& b) { put(b, d + 4, 4, 0x7FFFFFFF); },
         Damage::Refused},
        {"data entry RVA outside", [d = strings.dataEntry](Bytes& b) { put(b, d, 4, 0x7FFFFFF0); },
         Damage::Refused},
        // Block 1 holds strings 0 to 15: 0 is empty, 1 "UNITS", 2 "DDUNITS".
        {"string block ends inside string 2",
         [d = strings.dataEntry](Bytes& b) { put(b, d + 4, 4, 2 + 12 + 2 + 6); }, Damage::String2Missing},
        {"string block ends before string 2",
         [d = strings.dataEntry](Bytes& b) { put(b, d + 4, 4, 2 + 12 + 1); }, Damage::String2Missing},
        {"string 2 longer than its block", [at = strings.data + 2 + 12](Bytes& b) { put(b, at, 2, 0xFFFF); },
         Damage::String2Missing},
        {"dialog template empty", [d = dialog.dataEntry](Bytes& b) { put(b, d + 4, 4, 0); },
         Damage::Dialog500Missing},
        {"dialog header cut", [d = dialog.dataEntry](Bytes& b) { put(b, d + 4, 4, 20); },
         Damage::Dialog500Missing},
        {"dialog items cut", [d = dialog.dataEntry, n = dialog.size](Bytes& b) { put(b, d + 4, 4, n / 2); },
         Damage::Dialog500Missing},
        {"dialog last item cut",
         [d = dialog.dataEntry, n = dialog.size](Bytes& b) { put(b, d + 4, 4, n - 2); },
         Damage::Dialog500Missing},
        {"dialog item count larger than items",
         [at = dialog.data + 16](Bytes& b) { put(b, at, 2, get(b, at, 2) + 1); }, Damage::Dialog500Missing},
        {"plain DLGTEMPLATE", [at = dialog.data + 2](Bytes& b) { put(b, at, 2, 0); },
         Damage::Dialog500Missing},
        {"caption never terminated",
         [at = dialog.data, n = dialog.size](Bytes& b) {
             // From the caption on, no zero unit is left in the template.
             for (std::size_t i = 30; i + 1 < n; i += 2) {
                 // The caption starts at 30, after the 26-byte header and one word each for menu
                 // and class. Writing stops at the template's end, so neighbouring resources stay
                 // whole.
                 put(b, at + i, 2, 'A');
             }
         },
         Damage::Dialog500Missing},
    };
    return table;
}

TEST_F(Loader, DamagedFilesAreRefusedOrReportMissingResources) {
    for (const auto& damage : damageTable(original_)) {
        SCOPED_TRACE(damage.name);
        // Each case starts again from the intact bytes, so damage never adds up from one case to
        // the next.
        Bytes bytes = original_;
        damage.apply(bytes);
        const fs::path file = dir_ / "damaged.dll";
        pe_bytes::writeFile(file, bytes);
        SetLastError(0);
        HMODULE module = load(file);
        if (damage.outcome == Damage::Refused) {
            EXPECT_EQ(module, nullptr);
            EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
            // An unexpected load is released because the next case writes to the same path, and a
            // file that is still loaded could answer with its old handle.
            if (module != nullptr) {
                FreeLibrary(module);
            }
            continue;
        }
        ASSERT_NE(module, nullptr);
        const bool stringDamaged = damage.outcome == Damage::String2Missing;
        EXPECT_EQ(win32::loadString(module, 1), L"UNITS");
        EXPECT_EQ(win32::loadString(module, 2).has_value(), !stringDamaged);
        wchar_t buffer[8] = L"x";
        EXPECT_EQ(LoadStringW(module, 2, buffer, 8), stringDamaged ? 0 : 7);
        // Only one resource is damaged in each of these cases, so dialog 500 must be readable
        // exactly when string 2 is the damaged one. String 1, dialog 501 and string 504 must be
        // readable in both.
        EXPECT_EQ(win32::loadDialogTemplate(module, 500).has_value(), stringDamaged);
        EXPECT_TRUE(win32::loadDialogTemplate(module, 501).has_value());
        EXPECT_EQ(win32::loadString(module, 504), L"International");
        FreeLibrary(module);
    }
}

TEST_F(Loader, EveryTruncationIsRefusedWithoutReadingPastTheEnd) {
    // Every seventh length is tried. As 7 is odd, the cuts fall at all positions within a two-,
    // four- or eight-byte field in turn.
    for (std::size_t length = 0; length < original_.size(); length += 7) {
        pe_bytes::writeFile(dir_ / "cut.dll", Bytes(original_.begin(), original_.begin() + length));
        HMODULE module = load(dir_ / "cut.dll");
        EXPECT_EQ(module, nullptr) << length;
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
}

}  // namespace
