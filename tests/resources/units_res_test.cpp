// What the built unitsRes.dll holds: a PE32+ DLL, every string the module loads, and the two
// dialog templates with the controls the dialogs bind.
#include "support/pe_bytes.h"

#include <win32/dialog_template.h>
#include <win32/resources.h>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <set>

namespace {

// Checks the built resource library as raw bytes of a PE file, as strings and dialog templates
// loaded by id, and against the variant libraries made for other tests. The UnitsRes fixture loads
// the library anew for each of its tests, and text() turns an id into a string or a recorded
// failure. The template tests compare the ids, classes and style bits of a parsed dialog with
// tables written out here. A changed id, text or control order in the resources therefore needs
// the matching change in these tables.
const std::filesystem::path kLibrary = MV_BIN_DIR "/unitsRes.dll";
// The id -1 as a DWORD, which labels and group boxes share when they have none of their own; it
// tells them from the controls a dialog binds.
constexpr DWORD kStaticId = 0xFFFFFFFF;

class UnitsRes : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryW(kLibrary.wstring().c_str());
        ASSERT_NE(module_, nullptr) << kLibrary;
    }
    void TearDown() override { FreeLibrary(module_); }

    std::wstring text(UINT id) {
        auto value = win32::loadString(module_, id);
        // A missing string is recorded as a failure and read as empty, so a loop over many ids
        // goes on to the rest.
        EXPECT_TRUE(value.has_value()) << "string " << id;
        return value.value_or(L"");
    }

    HMODULE module_ = nullptr;
};

// The printf conversions of a format, as written ("%d", "%s", ...).
std::vector<std::wstring> conversions(const std::wstring& format) {
    std::vector<std::wstring> found;
    for (std::size_t i = format.find(L'%'); i != std::wstring::npos; i = format.find(L'%', i)) {
        std::size_t end = i + 1;
        // Skips flags, width and precision, so "%5.2f" is kept whole. A "%%" counts as a
        // conversion too, and a lone "%" at the end is returned as it is.
        while (end < format.size() && !std::iswalpha(format[end]) && format[end] != L'%') {
            ++end;
        }
        found.push_back(format.substr(i, end - i + 1));
        i = end + 1;
    }
    return found;
}

TEST(UnitsResFile, IsAnX64ResourceOnlyDll) {
    const auto b = pe_bytes::readFile(kLibrary);
    ASSERT_GE(b.size(), 0x40u);
    EXPECT_EQ(b[0], 'M');
    EXPECT_EQ(b[1], 'Z');
    const auto l = pe_bytes::layout(b);
    // Values are little-endian: 'P' is 0x50 and 'E' is 0x45, so the signature reads as 0x00004550.
    EXPECT_EQ(pe_bytes::get(b, l.pe, 4), 0x00004550u);
    // The COFF header follows the four signature bytes: 0x8664 is the x64 machine type, 0x2000 in
    // the characteristics marks a DLL, and 0x20B opens a PE32+ optional header.
    EXPECT_EQ(pe_bytes::get(b, l.pe + 4, 2), 0x8664u);
    EXPECT_NE(pe_bytes::get(b, l.pe + 22, 2) & 0x2000u, 0u);
    EXPECT_EQ(pe_bytes::get(b, l.optional, 2), 0x20Bu);
    EXPECT_EQ(pe_bytes::get(b, l.optional + 16, 4), 0u) << "no entry point";
}

TEST_F(UnitsRes, NamesThatOtherPartsRelyOn) {
    const std::map<UINT, std::wstring> expected = {
        {1, L"UNITS"},
        {2, L"DDUNITS"},
        {3, L"-UNITS"},
        {27, L"Architectural"},
        {28, L"Decimal"},
        {29, L"Engineering"},
        {30, L"Fractional"},
        {31, L"Scientific"},
        {32, L"Decimal Degrees"},
        {33, L"Deg/Min/Sec"},
        {34, L"Grads"},
        {35, L"Radians"},
        {36, L"Surveyor's Units"},
        {504, L"International"},
        {505, L"American"},
        {506, L"Generic"},
        {38, L"No"},
        {39, L"Yes"},
        // The report examples: joined forms (UNITMODE not 0) and separated forms of 15.5.
        {43, L"1'3.50\""},
        {44, L"1'-3.50\""},
        {45, L"1'3-1/2\""},
        {46, L"1'-3 1/2\""},
        {47, L"15-1/2"},
        {48, L"15 1/2"},
    };
    for (const auto& [id, value] : expected) {
        EXPECT_EQ(text(id), value) << "string " << id;
    }
}

TEST_F(UnitsRes, EveryStringLoadsWithOnlyTheConversionsItsCallerPasses) {
    std::vector<UINT> ids = {1, 2, 3, 5, 66, 504, 505, 506};
    for (UINT id = 27; id <= 65; ++id) {
        ids.push_back(id);
    }
    // The strings used as formats, with their conversions in argument order; an id absent here
    // must have none. An extra or changed conversion would make the caller's formatting read an
    // argument that was not passed or has another type.
    const std::map<UINT, std::vector<std::wstring>> formats = {
        {37, {L"%d", L"%d"}}, {41, {L"%s", L"%s"}}, {42, {L"%s", L"%s", L"%s"}}};
    for (const UINT id : ids) {
        const auto value = text(id);
        EXPECT_FALSE(value.empty()) << "string " << id;
        const auto found = formats.find(id);
        EXPECT_EQ(conversions(value), found == formats.end() ? std::vector<std::wstring>{} : found->second)
            << "string " << id << ": " << std::string(value.begin(), value.end());
    }
    EXPECT_THAT(text(40), ::testing::AllOf(::testing::HasSubstr(L"Yes"), ::testing::HasSubstr(L"No")));
    EXPECT_NE(text(42).find(L'\n'), std::wstring::npos) << "\\n in the script is a line feed";
}

TEST_F(UnitsRes, PromptsFitTheIntegerPromptBuffer) {
    // The integer prompt holds the text and " <default>: " in 120 characters with the terminator.
    for (const UINT id : {50, 51, 52, 57, 58}) {
        // The smallest 32-bit integer is the longest default. Its suffix takes 16 characters,
        // which leaves 103 for the text, and the terminator fills the 120th place.
        EXPECT_LE(text(id).size() + std::wstring(L" <-2147483648>: ").size(), 119u) << "string " << id;
    }
}

struct Expected {
    DWORD id;
    const wchar_t* className;
    DWORD type;  // low style bits: button type, combo type
};

void expectInside(const win32::DialogTemplate& dialog) {
    for (const auto& item : dialog.items) {
        EXPECT_GE(item.x, 0);
        EXPECT_GE(item.y, 0);
        EXPECT_LE(item.x + item.cx, dialog.cx) << "control " << item.id;
        // The height of a combo box in a template includes its dropped list, so at most 14 units
        // count: a control at y 30 with height 80 is checked as ending at 44, not 110.
        EXPECT_LE(item.y + std::min<int>(item.cy, 14), dialog.cy) << "control " << item.id;
        EXPECT_NE(item.style & WS_CHILD, 0u);
        EXPECT_NE(item.style & WS_VISIBLE, 0u);
    }
}

TEST_F(UnitsRes, DrawingUnitsTemplate) {
    const auto dialog = win32::loadDialogTemplate(module_, 500);
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ(dialog->title, L"Drawing Units");
    const DWORD frame = DS_SHELLFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    EXPECT_EQ(dialog->style & frame, frame);
    EXPECT_EQ(dialog->pointSize, 8);
    EXPECT_EQ(dialog->typeface, L"MS Shell Dlg");
    expectInside(*dialog);

    // The order matters: Tab visits the controls in the order the template lists them.
    const std::vector<Expected> expected = {
        {1002, L"ComboBox", CBS_DROPDOWNLIST},
        {1004, L"ComboBox", CBS_DROPDOWNLIST},
        {1007, L"ComboBox", CBS_DROPDOWNLIST},
        {1009, L"ComboBox", CBS_DROPDOWNLIST},
        {1010, L"Button", BS_AUTOCHECKBOX},
        {1012, L"ComboBox", CBS_DROPDOWNLIST},
        {1014, L"Static", SS_LEFT},
        {1102, L"ComboBox", CBS_DROPDOWNLIST},
        {IDOK, L"Button", BS_DEFPUSHBUTTON},
        {IDCANCEL, L"Button", BS_PUSHBUTTON},
        {1015, L"Button", BS_PUSHBUTTON},
        {ID_HELP, L"Button", BS_PUSHBUTTON},
    };
    std::vector<const win32::DialogItemTemplate*> controls;
    std::set<std::wstring> groups;
    for (const auto& item : dialog->items) {
        if (item.id != kStaticId) {
            controls.push_back(&item);
        } else if (item.className == L"Button" && (item.style & BS_TYPEMASK) == BS_GROUPBOX) {
            groups.insert(item.title);
        }
    }
    // Stops the test on a different count, since the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(controls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& item = *controls[i];
        EXPECT_EQ(item.id, expected[i].id) << "tab position " << i;
        EXPECT_EQ(item.className, expected[i].className) << "control " << item.id;
        if (item.className == L"ComboBox") {
            // The low two bits are a number, not flags: CBS_DROPDOWNLIST is 3, which shares bits
            // with CBS_SIMPLE (1) and CBS_DROPDOWN (2), so the field is compared as a whole.
            EXPECT_EQ(item.style & 0x3, expected[i].type) << "control " << item.id;
            // A sorted list would place items by text, and their positions would no longer follow
            // the order in which they were added.
            EXPECT_EQ(item.style & CBS_SORT, 0u) << "control " << item.id;
            EXPECT_EQ(item.style & (WS_VSCROLL | WS_TABSTOP), WS_VSCROLL | WS_TABSTOP);
        } else if (item.className == L"Button") {
            EXPECT_EQ(item.style & BS_TYPEMASK, expected[i].type) << "control " << item.id;
            EXPECT_NE(item.style & WS_TABSTOP, 0u) << "control " << item.id;
        }
    }
    // Positions in the table above: 4 is the check box 1010 and 6 the sample text 1014. A line of
    // dialog text is 8 units high, so two lines need 16.
    EXPECT_EQ(controls[4]->title, L"Clockwise");
    EXPECT_GE(controls[6]->cy, 16) << "the sample has two lines";
    EXPECT_EQ(groups, (std::set<std::wstring>{L"Length", L"Angle", L"Insertion scale", L"Sample Output",
                                              L"Lighting"}));
}

TEST_F(UnitsRes, DirectionControlTemplate) {
    const auto dialog = win32::loadDialogTemplate(module_, 501);
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ(dialog->title, L"Direction Control");
    EXPECT_EQ(dialog->style & DS_SETFONT, DS_SETFONT);
    expectInside(*dialog);
    ASSERT_GT(dialog->items.size(), 5u);

    const wchar_t* radios[] = {L"East", L"North", L"West", L"South", L"Other"};
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& item = dialog->items[i];
        EXPECT_EQ(item.id, 1051 + i);
        EXPECT_EQ(item.className, L"Button");
        EXPECT_EQ(item.title, radios[i]);
        EXPECT_EQ(item.style & BS_TYPEMASK, BS_AUTORADIOBUTTON) << item.id;
        // WS_GROUP starts a group that lasts until the next control with that style, and an auto
        // radio button clears the others within it. Only East may carry it, or the five choices
        // would not exclude one another.
        EXPECT_EQ(item.style & WS_GROUP, i == 0 ? WS_GROUP : 0u) << item.id;
    }
    EXPECT_NE(dialog->items[0].style & WS_TABSTOP, 0u);
    EXPECT_NE(dialog->items[5].style & WS_GROUP, 0u) << "the radio group ends after 1055";

    std::map<DWORD, const win32::DialogItemTemplate*> byId;
    for (const auto& item : dialog->items) {
        byId[item.id] = &item;
    }
    for (const DWORD id : {1056u, 1057u, 1058u, 1059u, 1062u}) {
        // A missing id has to stop the test here: byId[id] would insert a null pointer and the
        // next line would read through it.
        ASSERT_TRUE(byId.count(id)) << id;
        EXPECT_EQ(byId[id]->className, L"Static") << id;
    }
    EXPECT_EQ(byId[1062]->title, L"Angle:");
    ASSERT_TRUE(byId.count(1063));
    EXPECT_EQ(byId[1063]->className, L"Edit");
    const DWORD edit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
    EXPECT_EQ(byId[1063]->style & edit, edit);
    for (const auto& [id, type] :
         std::map<DWORD, DWORD>{{1061, BS_PUSHBUTTON}, {IDOK, BS_DEFPUSHBUTTON}, {IDCANCEL, BS_PUSHBUTTON}}) {
        ASSERT_TRUE(byId.count(id)) << id;
        EXPECT_EQ(byId[id]->className, L"Button");
        EXPECT_EQ(byId[id]->style & BS_TYPEMASK, type) << id;
    }
    EXPECT_EQ(byId[1061]->title, L"Pick");
}

// The variant libraries other tests use differ from the real one exactly as named.
TEST(UnitsResFixtures, DifferAsNamed) {
    // A variant lacks the strings in missing, holds "%s%s%n" for those in hostile and otherwise
    // matches the real library.
    struct Case {
        const char* name;
        std::vector<UINT> missing;
        std::vector<UINT> hostile;
    };
    const std::vector<Case> cases = {
        {"unitsRes_no1", {1}, {}},
        {"unitsRes_no2", {2}, {}},
        {"unitsRes_no5", {5}, {}},
        {"unitsRes_no66", {66}, {}},
        {"unitsRes_hostile", {}, {37, 41, 42, 53}},
    };
    HMODULE real = LoadLibraryW(kLibrary.wstring().c_str());
    ASSERT_NE(real, nullptr);
    for (const auto& c : cases) {
        const auto file = std::filesystem::path(MV_BIN_DIR) / "fixtures" / (std::string(c.name) + ".dll");
        HMODULE variant = LoadLibraryW(file.wstring().c_str());
        ASSERT_NE(variant, nullptr) << file;
        // The list holds every missing and hostile id of the table, plus others that must be
        // unchanged; a new case with a different id needs that id added here.
        for (UINT id : {1, 2, 3, 5, 27, 37, 41, 42, 53, 66, 504}) {
            const auto value = win32::loadString(variant, id);
            if (std::count(c.missing.begin(), c.missing.end(), id)) {
                EXPECT_FALSE(value.has_value()) << c.name << " " << id;
            } else if (std::count(c.hostile.begin(), c.hostile.end(), id)) {
                EXPECT_EQ(value, L"%s%s%n") << c.name << " " << id;
            } else {
                EXPECT_EQ(value, win32::loadString(real, id)) << c.name << " " << id;
            }
        }
        // Both dialog templates must still be there, whatever was done to the variant's strings.
        EXPECT_TRUE(win32::loadDialogTemplate(variant, 500).has_value()) << c.name;
        EXPECT_TRUE(win32::loadDialogTemplate(variant, 501).has_value()) << c.name;
        FreeLibrary(variant);
    }
    FreeLibrary(real);
}

}  // namespace
