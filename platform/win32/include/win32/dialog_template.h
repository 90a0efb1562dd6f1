// Dialog templates (DLGTEMPLATEEX) as the window model builds dialogs from them.
#pragma once

#include <win32/windows.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace win32 {

// A DLGTEMPLATEEX, decoded. Ordinal class names come back as their names ("Button", "Edit",
// "Static", "ListBox", "ScrollBar", "ComboBox").
struct DialogItemTemplate {
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::wstring className;
    std::wstring title;
    std::vector<BYTE> extra;
};

struct DialogTemplate {
    int id = 0;                    // the resource id it was loaded under (0 when built in code)
    HINSTANCE instance = nullptr;  // the module it was loaded from (null when built in code)
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring menu;
    std::wstring windowClass;
    std::wstring title;
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::wstring typeface;
    std::vector<DialogItemTemplate> items;
};

// Decodes a DLGTEMPLATEEX; nullopt when it is damaged or ends early.
std::optional<DialogTemplate> parseDialogTemplate(std::span<const std::byte> data);
// Finds and decodes dialog template `id` of a module; nullopt when missing or damaged.
std::optional<DialogTemplate> loadDialogTemplate(HINSTANCE instance, int id);
// The same, decoded once per module and shared until the module is freed.
std::shared_ptr<const DialogTemplate> sharedDialogTemplate(HINSTANCE instance, int id);

}  // namespace win32
