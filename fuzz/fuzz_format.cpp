// Formats from outside (translated resource strings) with the arguments a caller passes: the
// platform's checked formatter, and the host's printf with its %q conversion.
#include <host/mvhost.h>
#include <morvane/drawing.h>
#include <win32/format.h>
#include <win32/ui.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

class Capture final : public win32::UserInterface {
  public:
    bool dialogAction(HWND) override { return false; }
    int messageBox(std::wstring_view, std::wstring_view, UINT) override { return 2; }
    int taskDialog(std::wstring_view, std::wstring_view, const std::vector<Choice>&) override { return 2; }
    std::optional<std::wstring> readLine(std::wstring_view) override { return std::nullopt; }
    void write(std::wstring_view text) override { written += text; }
    std::wstring written;
};

int marker = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the order and the extremes of the arguments; the rest is the format.
    const std::uint8_t pick = data[0];
    const std::wstring format =
        win32::fromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    static const long long kIntegers[] = {42, -1, 0, INT_MIN, LLONG_MIN, LLONG_MAX, 65, 0x10FFFF + 1};
    static const double kReals[] = {1.5, -0.0, 1e308, -2.675, 5e-324, 123456789.125, 0.5, 3.0};
    const long long integer = kIntegers[pick & 7];
    const double real = kReals[(pick >> 3) & 7];
    const wchar_t* wide = (pick & 0x40) != 0 ? L"wide \u00B0 text" : nullptr;
    const char* narrow = (pick & 0x80) != 0 ? "narrow \xC2\xB0 text" : "\xFF\xC3";
    const win32::FormatArg forward[] = {integer, real, wide, narrow, &marker, integer, real};
    const win32::FormatArg backward[] = {&marker, narrow, wide, real, integer, real, integer};
    const std::span<const win32::FormatArg> args = (pick & 1) != 0 ? std::span(backward) : std::span(forward);

    const std::wstring text = win32::formatArgs(format, args);
    // Every character of the format ends up somewhere: it is never shorter than its literal text.
    if (format.find(L'%') == std::wstring::npos && text != format) {
        std::abort();
    }

    static bool ready = [] {
        morvane::resetHostForTests();
        return true;
    }();
    (void)ready;
    Capture capture;
    win32::ScopedUserInterface scope(capture);
    const int count = mvutPrintfArgs(format.c_str(), args);
    if (count != static_cast<int>(capture.written.size())) {
        std::abort();
    }
    return 0;
}
