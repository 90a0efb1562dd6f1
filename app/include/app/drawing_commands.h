// The drawing in use and its file: OPEN, SAVE, SAVEAS and the question about unsaved changes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace morvane {
class DrawingFile;
}

namespace morv {

// Opens a drawing file: its unit variables become the drawing's. A file that cannot be read is
// refused with `FILE:LINE: reason` and the drawing in use stays. Answers whether it opened.
bool openDrawing(const std::filesystem::path& file);

// OPEN FILE, SAVE and SAVEAS FILE: `file` is the file name as typed, unquoted (empty: none).
void openCommand(const std::wstring& file);
void saveCommand(const std::wstring& rest);
void saveAsCommand(const std::wstring& file);

// The file of the drawing in use; null for the built-in drawing.
const morvane::DrawingFile* drawingFileInUse();
// Whether the units differ from what the drawing's file holds (the built-in drawing: never).
bool drawingChanged();
// Before the drawing goes (QUIT, OPEN): asks whether to save unsaved changes. Answers false when
// the person cancelled, or when saving failed; the drawing then stays.
bool mayCloseDrawing();
// Called whenever another drawing comes into use (a window shows its geometry).
void setDrawingShownHook(std::function<void()> hook);

// Whether that question is a message box (in windows) or a prompt on the command line.
void setAskInMessageBoxes(bool inBoxes);
// The session ends without a question (the input has ended): says what was not saved.
void endDrawingSession();
// The files saved since the last take (SAVE: the drawing's own; SAVEAS: the one named).
std::vector<std::filesystem::path> takeSavedFiles();
// What the saves since the last take said besides "Saved" (a variable with no place, an owner not
// kept), each once per save.
std::vector<std::wstring> takeSaveWarnings();
// Files that saves may not write over (those of the other drawings of a batch).
void setFilesOfOtherDrawings(std::vector<std::filesystem::path> files);
// Asked last before a save writes a file: false when a drawing of the batch running at the same
// time in another process has it. None (the default): nothing more to ask.
void setSaveClaim(std::function<bool(const std::filesystem::path&)> claim);
// Back to the built-in drawing, with no file.
void forgetDrawing();

}  // namespace morv
