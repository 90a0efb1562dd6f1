// The module attached to the real resource library, a new drawing and a test user interface:
// what the Drawing Units dialog needs to open as the command opens it.
#pragma once

#include "dialogs/units_dialog.h"
#include "entry/resource_module.h"
#include "support/attached_module.h"

#include <morvane/drawing.h>
#include <script/dump.h>
#include <morvane/host_state.h>
#include "support/test_ui.h"
#include <win32/ui.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using DrawingSettings = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

// How a parameter's settings print in a test's listing: NAME=value, blank-separated.
inline void printSettings(const DrawingSettings& settings, std::ostream* out) {
    if (settings.empty()) {
        *out << "as opened";
    }
    for (const auto& [name, value] : settings) {
        *out << (&name == &settings.front().first ? "" : " ") << win32::toUtf8(name) << '='
             << win32::toUtf8(value);
    }
}

class UnitsDialogTest : public AttachedModuleTest {
  protected:
    void TearDown() override {
        EXPECT_TRUE(ui_.errors().empty())
            << (ui_.errors().empty() ? std::string() : win32::toUtf8(ui_.errors()[0]));
        AttachedModuleTest::TearDown();
    }

    // Runs `dialog` modally with the resource library current, as the dialog runner does; `inspect`
    // sees it right after OnInitDialog, then the dialog is cancelled.
    template <class Dialog, class Inspect>
    void runAndInspect(Dialog& dialog, Inspect inspect) {
        ui_.then([&](HWND window) { inspect(window); }, IDD_UNITS);
        ui_.cancel(IDD_UNITS);
        const ResourceScope scope;
        dialog.DoModal();
    }

    // The dump of the dialog as it opens, by control id (controls with id -1 left out).
    std::map<int, std::wstring> openAndDump() {
        std::wstring dump;
        CUnitsDialog dialog;
        runAndInspect(dialog, [&](HWND window) { dump = frontend::script::dumpDialog(window); });
        std::map<int, std::wstring> lines;
        std::wistringstream in(dump);
        for (std::wstring line; std::getline(in, line);) {
            const auto blank = line.find(L' ');
            if (blank == std::wstring::npos || line.rfind(L"DIALOG", 0) == 0 ||
                line.rfind(L"NAMES", 0) == 0) {
                continue;
            }
            const int id = std::stoi(line.substr(0, blank));
            if (id != -1) {
                lines[id] = line;
            }
        }
        return lines;
    }

    static void set(const wchar_t* name, const wchar_t* value) {
        ASSERT_TRUE(morvane::setVariableFromText(name, value).ok()) << win32::toUtf8(name);
    }
};
