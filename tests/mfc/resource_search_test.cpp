// The current resource module, the chain of extension libraries and what is found through them.
#include "test_support.h"

#include <win32/resources.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The directory part may be inside the name too, as in "fixtures/unitsRes_no5.dll". The result is
// wide because the tests load their libraries through wide paths.
std::wstring binFile(const char* name) {
    return (std::filesystem::path(MV_BIN_DIR) / name).wstring();
}

// unitsRes.dll has strings 1 and 5 and template 500; the fixture lacks string 5.
class ResourceSearchTest : public testing::Test {
  protected:
    // The current resource handle is put aside and cleared, so a test starts with no module to
    // look in until it sets or joins one. If an assertion fails here, googletest skips the test
    // body but still runs TearDown.
    void SetUp() override {
        previous_ = AfxGetResourceHandle();
        AfxSetResourceHandle(nullptr);
        units_ = AfxLoadLibrary(binFile("unitsRes.dll").c_str());
        withoutFive_ = AfxLoadLibrary(binFile("fixtures/unitsRes_no5.dll").c_str());
        withoutOne_ = AfxLoadLibrary(binFile("fixtures/unitsRes_no1.dll").c_str());
        ASSERT_NE(units_, nullptr);
        ASSERT_NE(withoutFive_, nullptr);
        ASSERT_NE(withoutOne_, nullptr);
    }
    void TearDown() override {
        // Records are ended before the libraries are freed, because the chain entries hold handles
        // of those libraries. A record that the test never joined goes through the same call.
        for (AFX_EXTENSION_MODULE* record : {&a_, &b_, &c_}) {
            AfxTermExtensionModule(*record);
        }
        AfxSetResourceHandle(previous_);
        for (HINSTANCE h : {units_, withoutFive_, withoutOne_}) {
            // A handle is null here when its load failed in SetUp.
            if (h != nullptr) {
                AfxFreeLibrary(h);
            }
        }
    }
    // Fills the record from the module and puts a new entry for it into the chain. The check is an
    // EXPECT because ASSERT macros only work in functions that return void.
    CDynLinkLibrary* join(AFX_EXTENSION_MODULE& record, HINSTANCE module, BOOL system = FALSE) {
        EXPECT_TRUE(AfxInitExtensionModule(record, module));
        return new CDynLinkLibrary(record, system);  // the chain owns it
    }

    HINSTANCE previous_ = nullptr;
    HINSTANCE units_ = nullptr;
    HINSTANCE withoutFive_ = nullptr;
    HINSTANCE withoutOne_ = nullptr;
    AFX_EXTENSION_MODULE a_, b_, c_;
};

TEST_F(ResourceSearchTest, StringIsFoundInTheCurrentModuleFirstThenInTheChain) {
    CString s;
    EXPECT_FALSE(s.LoadString(5));  // nowhere to look yet
    EXPECT_EQ(AfxFindResourceHandle(5, RT_STRING_ID), nullptr);

    AfxSetResourceHandle(withoutFive_);
    join(a_, units_);
    EXPECT_EQ(AfxFindResourceHandle(1, RT_STRING_ID), withoutFive_);  // both have it: current first
    EXPECT_EQ(AfxFindResourceHandle(5, RT_STRING_ID), units_);
    EXPECT_TRUE(s.LoadString(5));
    EXPECT_EQ(s, CString(win32::loadString(units_, 5).value()));
    EXPECT_EQ(AfxFindResourceHandle(500, RT_DIALOG_ID), withoutFive_);

    // Filled beforehand, so that the empty string afterwards proves that a failed load clears the
    // old text.
    s = L"left over";
    EXPECT_FALSE(s.LoadString(9999));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(AfxFindResourceHandle(9999, RT_STRING_ID), nullptr);

    // The form with a module looks there only.
    s = L"left over";
    // units_ is still in the chain and has string 5, so a search would have succeeded here.
    EXPECT_FALSE(s.LoadString(withoutFive_, 5));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s.LoadString(units_, 5));
    EXPECT_FALSE(s.LoadString(static_cast<HINSTANCE>(nullptr), 5));
}

TEST_F(ResourceSearchTest, ChainIsSearchedNewestFirstWithSystemLibrariesLast) {
    // There is no current module in this test, so whatever is found comes from the chain.
    join(a_, withoutOne_);
    join(b_, withoutFive_);
    join(c_, units_, TRUE);
    const auto chain = mfc::extensionLibraries();
    ASSERT_EQ(chain.size(), 3u);
    // The list itself is plainly newest first, with the system library at its head. Only the
    // search moves that library behind the others: units_ has both strings below, yet neither is
    // taken from it.
    EXPECT_EQ(chain[0]->m_hModule, units_);
    EXPECT_EQ(chain[1]->m_hModule, withoutFive_);
    EXPECT_EQ(chain[2]->m_hModule, withoutOne_);
    EXPECT_EQ(AfxFindResourceHandle(1, RT_STRING_ID), withoutFive_);  // newest non-system
    // The newest ordinary library lacks string 5, so the search goes on to the older one before it
    // would try the system library.
    EXPECT_EQ(AfxFindResourceHandle(5, RT_STRING_ID), withoutOne_);
}

TEST_F(ResourceSearchTest, ExtensionRecordsJoinAndLeaveTheChain) {
    AFX_EXTENSION_MODULE refused;
    EXPECT_FALSE(AfxInitExtensionModule(refused, nullptr));
    EXPECT_FALSE(refused.bInitialized);

    // Counts are compared with this starting value, so the test does not depend on an empty chain.
    const int before = mfc::extensionLibraryCount();
    join(a_, units_);
    EXPECT_TRUE(a_.bInitialized);
    EXPECT_EQ(a_.hModule, units_);
    EXPECT_EQ(a_.hResource, units_);
    // A module that names another library for its resources, as the units module does.
    ASSERT_TRUE(AfxInitExtensionModule(b_, withoutOne_));
    // Set before the entries are made, since they take their resource handle from the record.
    b_.hResource = withoutFive_;
    new CDynLinkLibrary(b_);
    new CDynLinkLibrary(b_);
    // One entry for a_ and two for b_.
    EXPECT_EQ(mfc::extensionLibraryCount(), before + 3);
    EXPECT_EQ(mfc::extensionLibraries().front()->m_hResource, withoutFive_);

    AfxTermExtensionModule(b_);  // both of its entries, only its entries
    EXPECT_EQ(mfc::extensionLibraryCount(), before + 1);
    EXPECT_FALSE(b_.bInitialized);
    EXPECT_EQ(b_.hModule, nullptr);
    EXPECT_EQ(b_.hResource, nullptr);
    AfxTermExtensionModule(b_);  // a cleared record: nothing
    EXPECT_EQ(mfc::extensionLibraryCount(), before + 1);

    // With both entries of b_ gone, the front one is the entry that join made for a_.
    delete mfc::extensionLibraries().front();  // deleting unchains too
    EXPECT_EQ(mfc::extensionLibraryCount(), before);
}

class CResourceDialog : public CDialog {
  public:
    // A null instance leaves the template to the general search.
    CResourceDialog(UINT id, HINSTANCE instance) : CDialog(id) { m_hTemplateInstance = instance; }
};

TEST_F(ResourceSearchTest, DialogTemplateComesFromItsInstanceOrTheSearch) {
    mfctest::QueuedUserInterface ui;
    win32::ScopedUserInterface scope(ui);
    std::wstring kind;
    // Runs while the dialog is open, the only time its controls can be looked up.
    auto lookAtCombo = [&](HWND d) {
        kind = win32::windowKind(GetDlgItem(d, 1002)) == win32::WindowKind::ComboBox ? L"combo" : L"?";
    };

    ui.actions.push_back(lookAtCombo);
    // After the one queued action nothing is left to do, and the dialog ends as cancelled.
    EXPECT_EQ(CResourceDialog(500, units_).DoModal(), IDCANCEL);
    EXPECT_EQ(kind, L"combo");
    EXPECT_EQ(CResourceDialog(777, units_).DoModal(), -1);

    // No current module and an empty chain: template 500 is not found, and no dialog opens to use
    // up an action.
    EXPECT_EQ(CResourceDialog(500, nullptr).DoModal(), -1);
    join(a_, units_);
    // Cleared so that the value from the first dialog cannot satisfy the second check.
    kind.clear();
    ui.actions.push_back(lookAtCombo);
    EXPECT_EQ(CResourceDialog(500, nullptr).DoModal(), IDCANCEL);
    EXPECT_EQ(kind, L"combo");
}

TEST_F(ResourceSearchTest, MessageBoxFromAStringId) {
    mfctest::QueuedUserInterface ui;
    win32::ScopedUserInterface scope(ui);
    AfxSetResourceHandle(units_);
    ui.messageBoxAnswers = {IDYES};
    EXPECT_EQ(AfxMessageBox(66, MB_YESNO), IDYES);
    ASSERT_EQ(ui.events.size(), 1u);
    // The number at the end is the box type; MB_YESNO is 4.
    EXPECT_EQ(ui.events[0], L"box:" + win32::loadString(units_, 66).value() + L":4");
}

TEST(ThreadTest, OneThreadObjectWithoutMainWindowUntilTheHostSetsOne) {
    CWinThread* thread = AfxGetThread();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread, AfxGetThread());
    EXPECT_EQ(thread->m_pMainWnd, nullptr);
    CWnd main;
    thread->m_pMainWnd = &main;
    EXPECT_EQ(AfxGetMainWnd(), &main);
    // main is a local object, so the thread must let go of it before the test ends.
    thread->m_pMainWnd = nullptr;
}

}  // namespace
