// The terminal interface's screen model: dialogs drawn on a grid of cells, and keys that become
// the user's actions on the window model. Private to this front end; its tests reach it too.
#pragma once

#include <win32/ui.h>
#include <win32/windows.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The screen model behind the terminal interface: dialogs are drawn on a grid of cells and keys
// become the user's actions on the window model. Nothing here touches the terminal itself, so
// that the drawing and the keys can be checked without one.
namespace frontend::terminal {

enum Attribute : unsigned { kPlain = 0, kReverse = 1, kDim = 2, kBold = 4, kUnderline = 8 };

struct Cell {
    wchar_t ch = L' ';
    unsigned attributes = kPlain;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// Frame lines are drawn with the box-drawing characters U+2500 and its neighbours; the terminal
// shows them as its own line graphics.
class Canvas {
  public:
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    const Cell& at(int x, int y) const;
    // Cells outside the canvas are ignored.
    void put(int x, int y, wchar_t ch, unsigned attributes);
    // At most `limit` cells (negative: to the right edge).
    void text(int x, int y, std::wstring_view text, unsigned attributes, int limit = -1);
    void fill(const Rect& area, unsigned attributes);
    void frame(const Rect& area, unsigned attributes);
    // A row's characters, trailing blanks removed; all rows joined by line feeds.
    std::wstring row(int y) const;
    std::wstring text() const;

    // Where the terminal's cursor goes (a focused edit); none hides it.
    std::optional<std::pair<int, int>> cursor;

  private:
    int width_;
    int height_;
    std::vector<Cell> cells_;
    Cell outside_;
};

struct Key {
    enum Code {
        None,
        Character,
        Tab,
        BackTab,
        Enter,
        Escape,
        Up,
        Down,
        Left,
        Right,
        Home,
        End,
        PageUp,
        PageDown,
        Backspace,
        Delete,
        Help,
        F4,
        Click,
    };
    Code code = None;
    wchar_t ch = 0;    // Character
    bool alt = false;  // with Alt (or Esc before it)
    int x = 0, y = 0;  // Click: the screen cell
};

// What the terminal keeps about one open dialog besides the window model: the focus, the open
// drop-down list, edit cursors, and where things were last drawn (for the mouse).
struct DialogView {
    explicit DialogView(HWND dialog) : dialog(dialog) {}

    HWND dialog;
    HWND focus = nullptr;
    HWND openList = nullptr;  // the combo box whose list is dropped down
    int highlight = -1;       // the row highlighted in it
    int listTop = 0;          // its first row shown
    std::map<HWND, std::size_t> cursors;
    bool selectAll = false;  // the focused edit's text is selected, as after tabbing into it

    // Where the last drawing put things, in screen cells.
    bool drawn = false;
    Rect frame;
    std::vector<std::pair<HWND, Rect>> controls;
    Rect list;
};

// A control's cells in the dialog's client area, from its template position in dialog units
// (four horizontal units a character, eight vertical units a line).
struct Placement {
    HWND window = nullptr;
    Rect cells;
};
std::vector<Placement> layoutControls(HWND dialog);
// The dialog's outer size in cells: its client area and a frame around it.
std::pair<int, int> dialogFrameSize(HWND dialog);

// Gives the focus to the first control that takes it; moves it on when the focused control can
// no longer take it (disabled, hidden, destroyed).
void settleFocus(DialogView& view);

// Draws the dialog centred on the canvas. `active`: it has the focus (the innermost dialog).
void drawDialog(Canvas& canvas, DialogView& view, bool active);
bool fitsOn(const Canvas& canvas, HWND dialog);
// What the screen says instead of a dialog that does not fit.
void drawTooSmall(Canvas& canvas, HWND dialog);

// One key on the innermost dialog: moves the focus, or acts on the window model as the user's
// choice. Answers whether the key meant anything.
bool handleDialogKey(DialogView& view, const Key& key);
// The key that cancels a dialog that cannot be shown: Esc.
bool handleTooSmallKey(HWND dialog, const Key& key);

// A message box or task dialog: a text and a row (or, for long ones, a column) of choices.
struct ChoiceBox {
    std::wstring caption;
    std::wstring text;
    std::vector<win32::UserInterface::Choice> choices;
    std::optional<int> escape;  // what Esc answers; none: Esc does nothing
    int endOfInput = IDCANCEL;  // what the box answers when input ends
    int focus = 0;

    bool stacked = false;  // drawn one choice a line
    std::vector<Rect> drawnChoices;
};
ChoiceBox messageChoiceBox(std::wstring_view text, std::wstring_view caption, UINT type);
ChoiceBox taskChoiceBox(std::wstring_view title, std::wstring_view text,
                        const std::vector<win32::UserInterface::Choice>& choices);
void drawChoiceBox(Canvas& canvas, ChoiceBox& box);
// Answers the result once the user has chosen.
std::optional<int> handleChoiceKey(ChoiceBox& box, const Key& key);
// What a box answers when input ends before a choice.
int choiceFallback(const ChoiceBox& box);

}  // namespace frontend::terminal
