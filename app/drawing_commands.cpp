// The drawing in use and its file. The built-in drawing has no file; a drawing from a file keeps
// it open in the engine, which knows what the file holds and where.
#include "app/drawing_commands.h"

#include <host/mvhost.h>
#include <morvane/drawing_file.h>
#include <morvane/host_state.h>
#include <win32/format.h>
#include <win32/ui.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<morvane::DrawingFile>& drawingFile() {
    static std::unique_ptr<morvane::DrawingFile> file;
    return file;
}

// The person answered No (or the input ended) for the changes now in the drawing: the end of the
// session need not say it again.
std::function<void(const fs::path*)>& shownHook() {
    static std::function<void(const fs::path*)> hook;
    return hook;
}

bool& askInBoxes() {
    static bool inBoxes = false;
    return inBoxes;
}

bool& changesLetGo() {
    static bool letGo = false;
    return letGo;
}

void say(std::wstring_view text) {
    win32::currentUserInterface().write(std::wstring(text) + L"\n");
}

void refuse(const std::wstring& reason) {
    say(reason);
    morvane::refuseLine(reason);
}

std::wstring shown(const fs::path& file) {
    return win32::fromUtf8(file.string());
}

// Passes everything on to the interface in use, noting whether a prompt met the end of input.
class EndOfInputWatch : public win32::UserInterface {
  public:
    explicit EndOfInputWatch(win32::UserInterface& inner) : inner_(inner) {}
    void dialogOpened(HWND dialog) override { inner_.dialogOpened(dialog); }
    void dialogClosed(HWND dialog) override { inner_.dialogClosed(dialog); }
    bool dialogAction(HWND dialog) override { return inner_.dialogAction(dialog); }
    int messageBox(std::wstring_view text, std::wstring_view caption, UINT type) override {
        return inner_.messageBox(text, caption, type);
    }
    int taskDialog(std::wstring_view title, std::wstring_view text,
                   const std::vector<Choice>& choices) override {
        return inner_.taskDialog(title, text, choices);
    }
    std::optional<std::wstring> readLine(std::wstring_view prompt) override {
        auto line = inner_.readLine(prompt);
        ended = ended || !line;
        return line;
    }
    void write(std::wstring_view text) override { inner_.write(text); }
    bool inputPending() override { return inner_.inputPending(); }

    bool ended = false;

  private:
    win32::UserInterface& inner_;
};

// A drawing with no entities: a header, and the dictionary of dictionary variables so that every
// unit variable has its place.
constexpr const char* kMinimalDrawing =
    "  0\nSECTION\n  2\nHEADER\n  9\n$HANDSEED\n  5\n20\n  0\nENDSEC\n"
    "  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\nA\n  3\nLIGHTINGUNITS\n350\nB\n"
    "  0\nDICTIONARYVAR\n  5\nB\n330\nA\n280\n     0\n  1\n2\n  0\nENDSEC\n  0\nEOF\n";

// The minimal drawing, written beside `target` for as long as it takes to save it there.
class ScratchDrawing {
  public:
    explicit ScratchDrawing(const fs::path& target) {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        path_ = (folder / ("." + target.filename().string() + ".new-XXXXXX")).string();
        const int fd = ::mkstemp(path_.data());
        if (fd < 0) {
            error_ = L"creating the new file failed: " + win32::fromUtf8(std::strerror(errno));
            path_.clear();
            return;
        }
        const std::string_view text = kMinimalDrawing;
        if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            error_ = L"writing the new file failed: " + win32::fromUtf8(std::strerror(errno));
        }
        ::close(fd);
    }
    ~ScratchDrawing() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    ScratchDrawing(const ScratchDrawing&) = delete;
    ScratchDrawing& operator=(const ScratchDrawing&) = delete;

    morvane::Result<std::unique_ptr<morvane::DrawingFile>> open() const {
        if (!error_.empty()) {
            return morvane::Failure{error_};
        }
        return morvane::DrawingFile::open(path_);
    }

  private:
    std::string path_;
    std::wstring error_;
};

bool saveTo(const std::optional<fs::path>& target) {
    auto& file = drawingFile();
    std::unique_ptr<morvane::DrawingFile> fresh;
    std::optional<ScratchDrawing> scratch;
    morvane::DrawingFile* into = file.get();
    if (into == nullptr) {
        auto opened = scratch.emplace(*target).open();
        if (!opened) {
            refuse(shown(*target) + L" not saved: " + opened.why());
            return false;
        }
        fresh = std::move(*opened);
        into = fresh.get();
    }
    const morvane::DrawingUnits units = morvane::currentDrawingUnits();
    const auto result = target ? into->saveAs(units, *target) : into->save(units);
    if (!result) {
        refuse(result.why());
        return false;
    }
    for (const auto& warning : result->warnings) {
        say(warning);
    }
    if (fresh) {
        file = std::move(fresh);
    }
    say(L"Saved " + shown(file->path()) + L".");
    return true;
}

}  // namespace

bool openDrawing(const fs::path& file) {
    auto opened = morvane::DrawingFile::open(file);
    if (!opened) {
        refuse(opened.why());
        return false;
    }
    morvane::loadDrawingUnits((*opened)->units());
    drawingFile() = std::move(*opened);
    changesLetGo() = false;
    if (shownHook()) {
        shownHook()(&drawingFile()->path());
    }
    return true;
}

void openCommand(const std::wstring& file) {
    if (file.empty()) {
        refuse(L"Usage: OPEN FILE");
        return;
    }
    if (mayCloseDrawing()) {
        openDrawing(fs::path(win32::toUtf8(file)));
    }
}

void saveCommand(const std::wstring& rest) {
    if (!rest.empty()) {
        refuse(L"Usage: SAVE (SAVEAS FILE saves to another file)");
    } else if (!drawingFile()) {
        refuse(L"The drawing has no file yet: SAVEAS FILE gives it one.");
    } else {
        saveTo(std::nullopt);
    }
}

void saveAsCommand(const std::wstring& file) {
    if (file.empty()) {
        refuse(L"Usage: SAVEAS FILE");
        return;
    }
    saveTo(fs::path(win32::toUtf8(file)));
}

const morvane::DrawingFile* drawingFileInUse() {
    return drawingFile().get();
}

bool drawingChanged() {
    const auto& file = drawingFile();
    if (!file) {
        return false;
    }
    morvane::DrawingUnits units = morvane::currentDrawingUnits();
    // A file with no place for LIGHTINGUNITS cannot change there; SAVE says so when it is set.
    if (!file->hasLightingUnitsPlace()) {
        units.lightingunits = file->units().lightingunits;
    }
    return file->changedBy(units);
}

bool mayCloseDrawing() {
    if (!drawingChanged()) {
        return true;
    }
    const std::wstring name = shown(drawingFile()->path());
    if (askInBoxes()) {
        const int answer = win32::currentUserInterface().messageBox(L"Save the changes to " + name + L"?",
                                                                    L"Morvane", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDYES) {
            return saveTo(std::nullopt);
        }
        if (answer == IDNO) {
            changesLetGo() = true;
            return true;
        }
        return false;
    }
    EndOfInputWatch watch(win32::currentUserInterface());
    int status = 0;
    wchar_t answer[16] = {};
    {
        win32::ScopedUserInterface watching(watch);
        mvedInitGet(0, L"Yes No Cancel");
        status =
            mvedGetKword((L"Save the changes to " + name + L"? [Yes/No/Cancel] <Yes>: ").c_str(), answer);
    }
    if (status == MVRT_NONE || (status == MVRT_NORM && std::wstring_view(answer) == L"Yes")) {
        return saveTo(std::nullopt);
    }
    if (status == MVRT_NORM && std::wstring_view(answer) == L"No") {
        changesLetGo() = true;
        return true;
    }
    if (watch.ended) {
        say(L"No answer: the changes to " + name + L" were not saved.");
        changesLetGo() = true;
        return true;
    }
    return false;
}

void setDrawingShownHook(std::function<void(const fs::path*)> hook) {
    shownHook() = std::move(hook);
}

void setAskInMessageBoxes(bool inBoxes) {
    askInBoxes() = inBoxes;
}

void endDrawingSession() {
    if (drawingChanged() && !changesLetGo()) {
        say(L"The changes to " + shown(drawingFile()->path()) + L" were not saved.");
    }
    forgetDrawing();
}

void forgetDrawing() {
    drawingFile().reset();
    changesLetGo() = false;
}

}  // namespace morv
