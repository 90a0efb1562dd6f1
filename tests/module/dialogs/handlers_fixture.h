// The module attached to a resource library, a new drawing with an empty journal, the test user
// interface, and small readers of an open dialog's controls.
#pragma once

#include "entry/resource_module.h"
#include "support/attached_module.h"

#include <host/mvhost.h>
#include <morvane/drawing.h>
#include <morvane/host_state.h>
#include "support/test_ui.h"
#include <win32/library.h>
#include <win32/window.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Steps queued on the test user interface call these readers while a dialog is open. They are
// static, so a lambda without captures can use them.
class DialogHandlersTest : public AttachedModuleTest {
  protected:
    // The old module is detached and unregistered before the search path returns to savedPath_, so
    // attachTo starts from the saved path and not from what the previous attachment left.
    void reattachTo(const std::filesystem::path& folder, const wchar_t* file) {
        detach();
        win32::unregisterCodeModule(instance_);
        instance_ = nullptr;
        win32::setLibrarySearchPath(savedPath_);
        attachTo(folder, file);
    }

    static HWND item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
    static std::wstring text(HWND dialog, int id) { return win32::windowText(item(dialog, id)); }
    static bool enabled(HWND dialog, int id) { return IsWindowEnabled(item(dialog, id)) != 0; }
    static bool checked(HWND dialog, int id) {
        return SendMessageW(item(dialog, id), BM_GETCHECK, 0, 0) != 0;
    }
    static int selection(HWND dialog, int id) {
        // With nothing selected CB_GETCURSEL gives CB_ERR, so the result is -1.
        return static_cast<int>(SendMessageW(item(dialog, id), CB_GETCURSEL, 0, 0));
    }
    static int rowCount(HWND dialog, int id) {
        return static_cast<int>(SendMessageW(item(dialog, id), CB_GETCOUNT, 0, 0));
    }
    static std::wstring rowText(HWND dialog, int id, int row) {
        const HWND combo = item(dialog, id);
        const auto length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(row), 0);
        // CB_ERR comes back for a row outside the list, including the -1 of selection(), so an
        // empty selection reads as an empty string.
        if (length < 0) {
            return {};
        }
        // CB_GETLBTEXT also writes a terminating null, hence the extra character that the resize
        // below drops.
        std::wstring out(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(out.data()));
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
};

using J = morvane::JournalEntry;
