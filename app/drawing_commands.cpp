// The drawing in use and its file. The built-in drawing has no file; a drawing from a file keeps
// it open in the engine, which knows what the file holds and where.
#include "app/drawing_commands.h"

#include "app/geometry_commands.h"

#include <host/mvhost.h>
#include <morvane/drawing.h>
#include <morvane/drawing_file.h>
#include <morvane/host_state.h>
#include <win32/format.h>
#include <win32/text.h>
#include <win32/ui.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv {
namespace {

namespace fs = std::filesystem;

// Empty for the built-in drawing and again after forgetDrawing. openDrawing and saveTo put a new
// file here only once it has been opened or saved, so a failure leaves the drawing in use as it
// was.
std::unique_ptr<morvane::DrawingFile>& drawingFile() {
    static std::unique_ptr<morvane::DrawingFile> file;
    return file;
}

// Called by openDrawing and forgetDrawing as their last step, when the file and geometry have
// already changed; an empty hook is passed over.
std::function<void()>& shownHook() {
    static std::function<void()> hook;
    return hook;
}

// Read by mayCloseDrawing alone: the questions put through askYes are keyword prompts whichever
// way this is set.
bool& askInBoxes() {
    static bool inBoxes = false;
    return inBoxes;
}

// The person answered No (or the input ended) for the changes now in the drawing: the end of the
// session need not say it again.
bool& changesLetGo() {
    static bool letGo = false;
    return letGo;
}

void say(std::wstring_view text) {
    win32::currentUserInterface().write(std::wstring(text) + L"\n");
}

// For a command that was not carried out: the reason goes to the person and to morvane::refuseLine
// as well. Mere remarks go through say.
void refuse(const std::wstring& reason) {
    say(reason);
    morvane::refuseLine(reason);
}

// A file name is outside text, so its control characters are made visible before it reaches a
// message.
std::wstring shown(const fs::path& file) {
    return win32::visibleText(win32::fromUtf8(file.string()));
}

// Passes everything on to the interface in use, noting whether a prompt met the end of input.
class EndOfInputWatch : public win32::UserInterface {
  public:
    // Keeps only a reference, so the inner interface has to outlive the watch.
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
        // Once set it stays set: a later prompt that does get a line does not clear it.
        ended = ended || !line;
        return line;
    }
    void write(std::wstring_view text) override { inner_.write(text); }
    bool inputPending() override { return inner_.inputPending(); }

    bool ended = false;

  private:
    win32::UserInterface& inner_;
};

// A drawing with no entities: a header, and the root dictionary naming the variable dictionary so
// that every unit variable has its place.
constexpr const char* kMinimalDrawing =
    "  0\nSECTION\n  2\nHEADER\n  9\n$HANDSEED\n  5\n20\n  0\nENDSEC\n"
    "  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\nC\n  3\nVARIABLES\n350\nA\n"
    "  0\nDICTIONARY\n  5\nA\n330\nC\n  3\nLIGHTINGUNITS\n350\nB\n"
    "  0\nDICTIONARYVAR\n  5\nB\n330\nA\n280\n     0\n  1\n2\n  0\nENDSEC\n  0\nEOF\n";

// The minimal drawing, written beside `target` for as long as it takes to save it there.
class ScratchDrawing {
  public:
    // Does not report failure itself: the reason is kept in error_ and comes out of open(). A bare
    // name such as "plan.dxf" has no parent path, so its folder is taken as ".".
    explicit ScratchDrawing(const fs::path& target) {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        // A short name: the target's own may already be as long as a name can be.
        path_ = (folder / ".morv-new-XXXXXX").string();
        // mkstemp puts the chosen name over the X's in path_ itself and creates a file that did
        // not exist before, so no other file is written over.
        const int fd = ::mkstemp(path_.data());
        if (fd < 0) {
            error_ = L"creating the new file failed: " + win32::fromUtf8(std::strerror(errno));
            // An empty path tells the destructor that there is nothing to remove.
            path_.clear();
            return;
        }
        const std::string_view text = kMinimalDrawing;
        // A short write counts as a failure too. path_ stays set here, so the destructor still
        // removes the partial file.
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
    // A copy would remove the same file a second time, or while the other object still needs it.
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

// Asks a question that Yes answers; anything else, and the end of input, answer No.
bool askYes(const std::wstring& question) {
    // The prompt's status alone does not say that the input has ended; the watch is there to tell
    // that from a plain No.
    EndOfInputWatch watch(win32::currentUserInterface());
    int status = 0;
    wchar_t answer[16] = {};
    {
        // The watch is the interface in use for this block only; what is said afterwards goes to
        // the former one again.
        win32::ScopedUserInterface watching(watch);
        mvedInitGet(0, L"Yes No");
        status = mvedGetKword((question + L" [Yes/No] <No>: ").c_str(), answer);
    }
    if (status == MVRT_NORM && std::wstring_view(answer) == L"Yes") {
        return true;
    }
    if (watch.ended) {
        say(L"No answer: taken as No.");
    }
    return false;
}

// Compares the files themselves and not their spelling, so "a.dxf" and "./a.dxf" match, as do
// links to one file. An error, such as a file that is not there, counts as not the same.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

// Files written by the other drawings of a batch, which this one may not write over.
std::vector<fs::path>& filesOfOtherDrawings() {
    static std::vector<fs::path> files;
    return files;
}

// Asked by refusalToSave with the file about to be written; false refuses the save. When empty,
// the question is left out.
std::function<bool(const fs::path&)>& saveClaim() {
    static std::function<bool(const fs::path&)> claim;
    return claim;
}

// Grows with each successful save until takeSavedFiles empties it. A file saved twice is in it
// twice.
std::vector<fs::path>& filesSaved() {
    static std::vector<fs::path> files;
    return files;
}

std::vector<std::wstring>& warningsOfSaves() {
    static std::vector<std::wstring> warnings;
    return warnings;
}

// Why `target` may not be saved to, or empty. SAVEAS onto another existing file asks first.
std::wstring refusalToSave(const std::optional<fs::path>& target) {
    const auto* file = drawingFile().get();
    // Without a target there must be a file, since its path is used. saveCommand checks for one,
    // and mayCloseDrawing gets this far only when drawingChanged has found one.
    const fs::path to = target ? *target : file->path();
    std::error_code error;
    const auto status = fs::status(to, error);
    const bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status)) {
        return shown(to) + L" not saved: it is not a regular file.";
    }
    if (exists && morvane::isTraceFile(to)) {
        return shown(to) + L" not saved: it is the trace file of this session.";
    }
    for (const fs::path& other : filesOfOtherDrawings()) {
        if (sameFile(to, other)) {
            return shown(to) + L" not saved: another drawing of this run was saved there.";
        }
    }
    // Before any question: a file another drawing has is not this one's to replace.
    if (saveClaim() && !saveClaim()(to)) {
        return shown(to) + L" not saved: another drawing of this run was saved there.";
    }
    // SAVEAS may name the drawing's own file. With a.dxf open, SAVEAS ./a.dxf makes this true: the
    // question about replacing is left out, and the one about changes on disk is asked as for
    // SAVE.
    const bool own = file != nullptr && exists && sameFile(to, file->path());
    if (exists && target && !own && !askYes(shown(to) + L" exists. Replace it?")) {
        return shown(to) + L" not saved: it exists and was not replaced.";
    }
    if (own && file->changedOnDisk() &&
        !askYes(shown(to) +
                L" has changed on disk since it was opened or last saved. Save into it anyway?")) {
        return shown(to) + L" not saved: it changed on disk.";
    }
    return {};
}

// Returns true only when the file has been written. The checks come first, so a refused save
// creates nothing on disk; mayCloseDrawing relies on false to keep a drawing whose changes are not
// saved.
bool saveTo(const std::optional<fs::path>& target) {
    auto& file = drawingFile();
    if (const std::wstring refusal = refusalToSave(target); !refusal.empty()) {
        refuse(refusal);
        return false;
    }
    std::unique_ptr<morvane::DrawingFile> fresh;
    std::optional<ScratchDrawing> scratch;
    morvane::DrawingFile* into = file.get();
    // The built-in drawing has no file to save into, so a scratch one is opened and then saved as
    // the target. The target must be given here. `scratch` lives to the end of the function, which
    // keeps the temporary file in place while saveAs runs.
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
        warningsOfSaves().push_back(warning);
    }
    // Taken over only after the save succeeded, so a failed first SAVEAS leaves the drawing
    // without a file. From here on `file` is set in both cases and may be used freely.
    if (fresh) {
        file = std::move(fresh);
    }
    // What another program changed in the file, where this drawing did not, is the drawing's now.
    morvane::DrawingUnits merged = file->units();
    // Such a file cannot hold the session's LIGHTINGUNITS. Were the session's value 1 and the
    // file's 2, the comparison below would take the 2 as a change on disk and load it over the 1.
    if (!file->hasLightingUnitsPlace()) {
        merged.lightingunits = units.lightingunits;
    }
    // Differences left at this point came from the file. They are loaded into the session and
    // named, so that the drawing and the file just saved agree.
    if (!(merged == units)) {
        std::wstring taken;
        for (const auto& v : morvane::kUnitVariables) {
            if (merged.get(v.id) != units.get(v.id)) {
                taken += L" " + std::wstring(v.name);
            }
        }
        morvane::loadDrawingUnits(merged, true);
        say(L"Taken from the file as changed on disk:" + taken + L".");
    }
    filesSaved().push_back(file->path());
    say(L"Saved " + shown(file->path()) + L".");
    return true;
}

}  // namespace

// Does not ask about unsaved changes; openCommand does that through mayCloseDrawing. The new file
// must open before anything of the former drawing is replaced.
bool openDrawing(const fs::path& file) {
    if (morvane::isTraceFile(file)) {
        refuse(shown(file) + L": the trace file of this session, not a drawing");
        return false;
    }
    auto opened = morvane::DrawingFile::open(file);
    if (!opened) {
        refuse(opened.why());
        return false;
    }
    // The units go in before loadGeometry, which reads INSUNITS for the line it prints.
    morvane::loadDrawingUnits((*opened)->units());
    drawingFile() = std::move(*opened);
    // An earlier No was about the former drawing's changes and must not silence the warning for
    // this one.
    changesLetGo() = false;
    // Geometry that cannot be read does not fail the opening: loadGeometry says so, and the
    // drawing's units are used without it.
    loadGeometry(file);
    if (shownHook()) {
        shownHook()();
    }
    return true;
}

void openCommand(const std::wstring& file) {
    if (file.empty()) {
        refuse(L"Usage: OPEN FILE");
        return;
    }
    // Cancel, or a save that fails, keeps the present drawing and the new file is not touched.
    if (mayCloseDrawing()) {
        openDrawing(fs::path(win32::toUtf8(file)));
    }
}

void saveCommand(const std::wstring& rest) {
    if (!rest.empty()) {
        refuse(L"Usage: SAVE (SAVEAS FILE saves to another file)");
    } else if (!drawingFile()) {
        // saveTo without a target would have no path to go to, so this case has to be caught here.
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

// Null for the built-in drawing. The pointer does not outlast the next opened drawing or
// forgetDrawing, so it should not be kept.
const morvane::DrawingFile* drawingFileInUse() {
    return drawingFile().get();
}

// Compares the session's units with those of the file. The built-in drawing has no file to compare
// with and so does not count as changed.
bool drawingChanged() {
    const auto& file = drawingFile();
    if (!file) {
        return false;
    }
    morvane::DrawingUnits units = morvane::currentDrawingUnits();
    // A file with no place for LIGHTINGUNITS cannot change there; SAVE says so when it is set.
    if (!file->hasLightingUnitsPlace()) {
        // Giving it the file's own value makes this variable equal on both sides, so it alone
        // cannot raise the question about saving.
        units.lightingunits = file->units().lightingunits;
    }
    return file->changedBy(units);
}

// True means that the caller may replace the drawing, false that it must stay. Past the first
// check there is a file, because drawingChanged is false without one.
bool mayCloseDrawing() {
    if (!drawingChanged()) {
        return true;
    }
    const std::wstring name = shown(drawingFile()->path());
    if (askInBoxes()) {
        const int answer = win32::currentUserInterface().messageBox(
            L"Save the changes to " + name + L"?", L"Morvane", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDYES) {
            // The result of the save is the answer: if it was refused or failed, the drawing stays
            // open with its changes.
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
    // Enter takes the default, which is Yes here and No in askYes.
    if (status == MVRT_NONE || (status == MVRT_NORM && std::wstring_view(answer) == L"Yes")) {
        return saveTo(std::nullopt);
    }
    if (status == MVRT_NORM && std::wstring_view(answer) == L"No") {
        changesLetGo() = true;
        return true;
    }
    // With the input ended nobody can answer any more, so the drawing may close. The loss is said
    // here, and the flag keeps endDrawingSession from saying it again.
    if (watch.ended) {
        say(L"No answer: the changes to " + name + L" were not saved.");
        changesLetGo() = true;
        return true;
    }
    return false;
}

void setDrawingShownHook(std::function<void()> hook) {
    shownHook() = std::move(hook);
}

void setAskInMessageBoxes(bool inBoxes) {
    askInBoxes() = inBoxes;
}

// Asks nothing and saves nothing. The warning has to come before forgetDrawing, which drops the
// file it names and clears the flag it depends on.
void endDrawingSession() {
    if (drawingChanged() && !changesLetGo()) {
        say(L"The changes to " + shown(drawingFile()->path()) + L" were not saved.");
    }
    forgetDrawing();
}

// Leaves the list empty, so each save is handed out once.
std::vector<fs::path> takeSavedFiles() {
    return std::exchange(filesSaved(), {});
}

std::vector<std::wstring> takeSaveWarnings() {
    return std::exchange(warningsOfSaves(), {});
}

// Replaces the whole list and does not add to it.
void setFilesOfOtherDrawings(std::vector<fs::path> files) {
    filesOfOtherDrawings() = std::move(files);
}

// The claim is asked before the questions to the person, so a claim that was granted may still be
// followed by a No and no save.
void setSaveClaim(std::function<bool(const fs::path&)> claim) {
    saveClaim() = std::move(claim);
}

// Drops the file and the geometry without asking; the unit settings are left as they are. The hook
// runs last and so finds no drawing file in use.
void forgetDrawing() {
    drawingFile().reset();
    forgetGeometry();
    changesLetGo() = false;
    if (shownHook()) {
        shownHook()();
    }
}

}  // namespace morv
