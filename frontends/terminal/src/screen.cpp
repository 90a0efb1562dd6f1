// Drawing dialogs, message boxes and task dialogs on a grid of character cells.
#include "controls.h"
#include "screen.h"

#include <win32/dialog_template.h>
#include <win32/window.h>

#include <algorithm>
#include <string>

namespace frontend::terminal {
namespace {

// The lines and corners that Canvas::frame draws, each taking one cell.
constexpr wchar_t kHorizontal = L'\u2500';
constexpr wchar_t kVertical = L'\u2502';
constexpr wchar_t kTopLeft = L'\u250C';
constexpr wchar_t kTopRight = L'\u2510';
constexpr wchar_t kBottomLeft = L'\u2514';
constexpr wchar_t kBottomRight = L'\u2518';

// Dialog units to cells, rounded to the nearest cell.
int cellX(int units) {
    // Four horizontal units make a cell, and adding 2 rounds halves up: 5 gives 1, 6 gives 2.
    // Negative positions end at 0.
    return std::max(0, units + 2) / 4;
}
// Eight vertical units make a cell: 11 gives (11 + 4) / 8 = 1, and 12 gives 2.
int cellY(int units) {
    return std::max(0, units + 4) / 8;
}

// A text as a control shows it: without the '&' of a mnemonic ("&&" is one '&'), control
// characters as blanks.
std::wstring shown(std::wstring_view text, bool prefixes) {
    // "Save &as" becomes "Save as", and "A && B" becomes "A & B". The callers take the length of
    // the result as its width in cells, one for each character.
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (prefixes && c == L'&') {
            if (i + 1 < text.size() && text[i + 1] == L'&') {
                ++i;
            } else {
                continue;
            }
        }
        // Replaced rather than removed, so without prefixes the result is as long as the text and
        // an index into one is good for the other; drawEdit relies on this for the caret.
        if (c < L' ' || c == 0x7F) {
            c = L' ';
        }
        out += c;
    }
    return out;
}

// The place in the shown text of the letter a '&' marks; npos when none is marked.
std::size_t mnemonicAt(std::wstring_view text) {
    // Counts shown characters, not those of the text: "E&xit" gives 1, the place of 'x' in "Exit".
    // In "A&&&B" the pair counts as one, so the result is 2, the 'B' of "A&B".
    std::size_t at = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&') {
            if (i + 1 < text.size() && text[i + 1] != L'&') {
                return at;
            }
            ++i;
        }
        ++at;
    }
    return std::wstring_view::npos;
}

std::wstring clipped(std::wstring_view text, int width) {
    // A negative width would turn into a huge count when converted to size_t, and nothing would be
    // cut.
    if (width <= 0) {
        return {};
    }
    return std::wstring(text.substr(0, static_cast<std::size_t>(width)));
}

// Paragraphs split at "\r\n", "\n" or "\r", each wrapped at blanks to `width` (a word longer than
// the width is cut).
std::vector<std::wstring> wrapped(std::wstring_view text, int width, bool wrap) {
    std::vector<std::wstring> lines;
    if (width <= 0) {
        return lines;
    }
    std::size_t start = 0;
    // The comparison includes the end, so that a text ending in a line break gives a last empty
    // line: "a\n" gives "a" and "". An empty text gives one empty line.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring_view::npos) {
            end = text.size();
        }
        std::wstring paragraph = shown(text.substr(start, end - start), false);
        if (!wrap) {
            lines.push_back(clipped(paragraph, width));
        } else {
            // The body runs at least once, so an empty paragraph still takes up its line.
            do {
                if (static_cast<int>(paragraph.size()) <= width) {
                    lines.push_back(paragraph);
                    break;
                }
                // The search starts at index `width`, one past the last cell, so a word that
                // exactly fills the line stays whole: "hello world" at width 5 gives "hello" and
                // "world".
                std::size_t cut = paragraph.rfind(L' ', static_cast<std::size_t>(width));
                // Without a blank to break at, the word is cut at the width: "abcdefgh" at width 3
                // gives "abc", "def" and "gh". A blank at index 0 is no use either, as it would
                // give an empty line.
                if (cut == std::wstring::npos || cut == 0) {
                    cut = static_cast<std::size_t>(width);
                }
                lines.push_back(paragraph.substr(0, cut));
                // The blanks at the break are dropped, so the next line starts with a word. If
                // only blanks are left, the paragraph ends here.
                const std::size_t next = paragraph.find_first_not_of(L' ', cut);
                paragraph = next == std::wstring::npos ? std::wstring() : paragraph.substr(next);
            } while (!paragraph.empty());
        }
        if (end == text.size()) {
            break;
        }
        // "\r\n" is stepped over as one break; taken as two it would put an empty line between the
        // paragraphs.
        start = end + ((text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ? 2 : 1);
    }
    return lines;
}

// The look to which the drawing functions add reverse, bold or underline.
unsigned enabledLook(HWND window) {
    return IsWindowEnabled(window) != FALSE ? kPlain : kDim;
}

void drawStatic(Canvas& canvas, HWND window, const Rect& r, unsigned look) {
    const DWORD style = win32::windowStyle(window);
    // The low five bits of a static's style hold its type; the rest are separate flags.
    const DWORD type = style & 0x1F;
    const bool wrap = type != 0xC;  // SS_LEFTNOWORDWRAP clips
    const std::wstring text = win32::windowText(window);
    // A one-line label shows its mnemonic underlined, as on Windows; SS_NOPREFIX shows '&'.
    constexpr DWORD kNoPrefix = 0x0080;  // SS_NOPREFIX
    // Decides two things together: whether '&' is taken out of the text and whether a letter is
    // underlined. A text with a line break keeps its '&' as written.
    const bool prefixes = (style & kNoPrefix) == 0 && text.find_first_of(L"\r\n") == std::wstring::npos;
    const std::vector<std::wstring> lines =
        prefixes ? std::vector<std::wstring>{clipped(shown(text, true), r.width)}
                 : wrapped(text, r.width, wrap);
    const std::size_t mnemonic = prefixes ? mnemonicAt(text) : std::wstring::npos;
    for (int i = 0; i < r.height && i < static_cast<int>(lines.size()); ++i) {
        const std::wstring& line = lines[static_cast<std::size_t>(i)];
        // Not negative, because the lines were already cut to the width. A text of 5 in 20 cells
        // leaves 15: it is shifted by 7 when centred and by 15 when set right.
        const int free = r.width - static_cast<int>(line.size());
        const int shift = type == SS_CENTER ? free / 2 : type == SS_RIGHT ? free : 0;
        canvas.text(r.x + shift, r.y + i, line, look, r.width);
        // This one test covers both a text without a mnemonic, since npos is larger than any
        // length, and a letter that was clipped away. The letter's cell is written a second time,
        // so this must follow the text.
        if (i == 0 && mnemonic < line.size()) {
            const int x = r.x + shift + static_cast<int>(mnemonic);
            canvas.put(x, r.y, line[mnemonic], look | kUnderline);
        }
    }
}

// The caption is written over the top border, so the frame has to be drawn first.
void drawGroupBox(Canvas& canvas, HWND window, const Rect& r, unsigned look) {
    canvas.frame(r, look);
    const std::wstring text = win32::windowText(window);
    const std::wstring caption = shown(text, true);
    // The corners and the blank on each side of the caption take 4 cells, so a box of 12 has room
    // for 8 characters.
    if (!caption.empty() && r.width > 4) {
        const std::wstring title = clipped(caption, r.width - 4);
        canvas.text(r.x + 1, r.y, L" " + title + L" ", look);
        // The title starts 2 cells in, after the corner and the blank. A letter that was clipped
        // away gets no underline.
        if (const std::size_t mnemonic = mnemonicAt(text); mnemonic < title.size()) {
            canvas.put(r.x + 2 + static_cast<int>(mnemonic), r.y, title[mnemonic], look | kUnderline);
        }
    }
}

void drawButton(Canvas& canvas, const DialogView& view, HWND window, const Rect& r, unsigned look,
                bool active) {
    const std::wstring label = shown(win32::windowText(window), true);
    // A dialog that is not active shows neither its focus nor its default button.
    const bool focused = active && view.focus == window;
    const unsigned focusLook = focused ? look | kReverse : look;
    switch (buttonKind(window)) {
        case ButtonKind::Check:
        case ButtonKind::Radio: {
            const bool radio = buttonKind(window) == ButtonKind::Radio;
            const LRESULT check = SendMessageW(window, BM_GETCHECK, 0, 0);
            std::wstring mark = radio ? L"( )" : L"[ ]";
            if (check == static_cast<LRESULT>(BST_CHECKED)) {
                mark[1] = radio ? L'*' : L'x';
            } else if (check == static_cast<LRESULT>(BST_INDETERMINATE)) {
                mark[1] = L'-';
            }
            canvas.text(r.x, r.y, mark + L" " + label, focusLook, r.width);
            break;
        }
        case ButtonKind::Push: {
            const bool isDefault = active && defaultButton(view) == window;
            // The widest form that fits, the last one when none does: the default one is marked
            // with arrows where there is room, and by its bold look always; a button keeps its
            // brackets.
            const std::wstring forms[] = {
                isDefault ? L"[> " + label + L" <]" : L"[ " + label + L" ]",
                isDefault ? L"[>" + label + L"<]" : L"[" + label + L"]",
                L"[" + label + L"]",
            };
            // For a default button "OK", 8 cells take "[> OK <]", 7 take "[>OK<]" and 5 take
            // "[OK]". The shortest form is the start value, so it remains when the loop finds none
            // that fits.
            std::wstring text = forms[2];
            for (const std::wstring& form : forms) {
                if (static_cast<int>(form.size()) <= r.width) {
                    text = form;
                    break;
                }
            }
            const int shift = (r.width - static_cast<int>(text.size())) / 2;
            canvas.text(r.x + shift, r.y, text, isDefault ? focusLook | kBold : focusLook);
            break;
        }
        case ButtonKind::Group:
            // The plain look is passed on, without the focus: focusable() keeps group boxes from
            // being clicked, and only the frame and caption are drawn.
            drawGroupBox(canvas, window, r, look);
            break;
    }
}

void drawCombo(Canvas& canvas, const DialogView& view, HWND window, const Rect& r, unsigned look,
               bool active) {
    // Negative when no row is selected; the field is then drawn empty.
    const int selection = static_cast<int>(SendMessageW(window, CB_GETCURSEL, 0, 0));
    const std::wstring text = selection >= 0 ? shown(comboRowText(window, selection), false) : std::wstring();
    const unsigned fieldLook = active && view.focus == window ? look | kReverse : look;
    // The brackets and the arrow take 3 cells, so below 4 there would be none left for the text.
    // The text is then drawn alone.
    if (r.width < 4) {
        canvas.text(r.x, r.y, text, fieldLook, r.width);
        return;
    }
    canvas.put(r.x, r.y, L'[', look);
    // In 12 cells the text has 9, from the second on, with 'v' and ']' in the last two. The fill
    // comes first so that the focus shows over the whole field, not just under the text.
    canvas.fill({r.x + 1, r.y, r.width - 3, 1}, fieldLook);
    canvas.text(r.x + 1, r.y, text, fieldLook, r.width - 3);
    canvas.put(r.x + r.width - 2, r.y, L'v', look);
    canvas.put(r.x + r.width - 1, r.y, L']', look);
}

void drawEdit(Canvas& canvas, const DialogView& view, HWND window, const Rect& r, unsigned look,
              bool active) {
    const std::wstring text = shown(win32::windowText(window), false);
    const bool focused = active && view.focus == window;
    // The model turns an edit's WS_BORDER into a sunken client edge, as Windows does.
    const bool border = ((win32::windowStyle(window) & WS_BORDER) != 0 ||
                         (static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & WS_EX_CLIENTEDGE) != 0) &&
                        r.width >= 3;
    const int inner = border ? r.width - 2 : r.width;
    const int left = border ? r.x + 1 : r.x;
    // The caret and the scroll come from the functions that clickAt uses, so a click lands on the
    // character that shows.
    const std::size_t cursor = editCursor(view, window);
    const std::size_t scroll = editScroll(cursor, inner);
    if (border) {
        canvas.put(r.x, r.y, L'[', look);
        canvas.put(r.x + r.width - 1, r.y, L']', look);
    }
    const unsigned textLook =
        focused && view.selectAll && !text.empty() ? look | kReverse : look | kUnderline;
    // The underlined blanks show how far the field reaches when the text is shorter or missing.
    canvas.fill({left, r.y, inner, 1}, look | kUnderline);
    // substr throws for a start beyond the text, which the min rules out.
    canvas.text(left, r.y, std::wstring_view(text).substr(std::min(scroll, text.size())), textLook, inner);
    if (focused) {
        // editScroll keeps cursor - scroll below the inner width, so the terminal's cursor stays
        // inside the field, also when it stands after the last character.
        canvas.cursor = std::make_pair(left + static_cast<int>(cursor - scroll), r.y);
    }
}

void drawOpenList(Canvas& canvas, DialogView& view) {
    HWND combo = view.openList;
    // The list hangs on the rectangle that drawDialog has just recorded for the combo. A combo
    // that was not drawn, being hidden for instance, gets no list.
    const auto found = std::find_if(view.controls.begin(), view.controls.end(),
                                    [combo](const auto& entry) { return entry.first == combo; });
    if (found == view.controls.end()) {
        return;
    }
    const Rect field = found->second;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    std::vector<std::wstring> rows;
    // The borders are added further down, so the list is at least as wide as its field. A field of
    // 12 starts at 10; a row of 14 characters raises this to 16 and the list to 18 cells.
    int widest = field.width - 2;
    for (int i = 0; i < count; ++i) {
        rows.push_back(shown(comboRowText(combo, i), false));
        widest = std::max(widest, static_cast<int>(rows.back().size()) + 2);
    }
    // The bottom line shows the hint unless the dialog itself reaches it: the list stays above.
    const int lastRow =
        view.frame.y + view.frame.height >= canvas.height() ? canvas.height() - 1 : canvas.height() - 2;
    const int below = lastRow - field.y - 2;
    const int above = field.y - 2;
    int visible = std::min(count, listRowsOf(combo));
    int top = field.y + 1;
    if (visible > below && above > below) {
        visible = std::min(visible, above);
        top = field.y - visible - 2;
    } else {
        visible = std::min(visible, below);
    }
    // Even an empty list, or one without room, keeps one row, so that the frame has an inside.
    visible = std::max(visible, 1);
    top = std::max(top, 0);
    const int width = std::min(widest + 2, canvas.width());
    // A list too wide for its place is moved left until its right edge is on the canvas. The max
    // keeps the upper bound from falling below the lower one, which clamp does not allow.
    const int left = std::clamp(field.x, 0, std::max(0, canvas.width() - width));
    view.highlight = std::clamp(view.highlight, 0, std::max(0, count - 1));
    // The list scrolls only when the highlight has left it, and then as little as possible: with 5
    // rows visible from 0, a highlight on 7 gives listTop 3, showing rows 3 to 7.
    if (view.highlight < view.listTop) {
        view.listTop = view.highlight;
    } else if (view.highlight >= view.listTop + visible) {
        view.listTop = view.highlight - visible + 1;
    }
    // Brings the list back when there are fewer rows than before, so that no lines stay empty
    // while earlier rows are hidden.
    view.listTop = std::clamp(view.listTop, 0, std::max(0, count - visible));
    // clickAt works out the clicked row from this rectangle and listTop. It includes the borders,
    // hence the 2 extra lines.
    view.list = {left, top, width, visible + 2};
    canvas.fill(view.list, kPlain);
    canvas.frame(view.list, kPlain);
    for (int i = 0; i < visible && view.listTop + i < count; ++i) {
        const int row = view.listTop + i;
        const unsigned look = row == view.highlight ? kReverse : kPlain;
        canvas.fill({left + 1, top + 1 + i, width - 2, 1}, look);
        canvas.text(left + 2, top + 1 + i, rows[static_cast<std::size_t>(row)], look, width - 3);
    }
    // An arrow on the right border tells that more rows are hidden in that direction.
    if (view.listTop > 0) {
        canvas.put(left + width - 1, top + 1, L'^', kPlain);
    }
    if (view.listTop + visible < count) {
        canvas.put(left + width - 1, top + visible, L'v', kPlain);
    }
}

}  // namespace

// --- Canvas -----------------------------------------------------------------------------------
Canvas::Canvas(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      cells_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {}

// Any position may be asked for; outside the grid the answer is a reference to a spare cell that
// belongs to the canvas.
const Cell& Canvas::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return outside_;
    }
    // Cells are stored row after row: in a canvas 80 wide, column 5 of row 2 is cell 2 * 80 + 5 =
    // 165.
    return cells_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                  static_cast<std::size_t>(x)];
}

// All writing into the cells passes through here, and what lies off the grid is dropped. Hence
// text, fill and frame need no bounds of their own and may be given areas that stick out.
void Canvas::put(int x, int y, wchar_t ch, unsigned attributes) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    cells_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = {
        ch, attributes};
}

// A negative limit means the whole text, while 0 draws nothing.
void Canvas::text(int x, int y, std::wstring_view text, unsigned attributes, int limit) {
    const int count =
        limit < 0 ? static_cast<int>(text.size()) : std::min(limit, static_cast<int>(text.size()));
    for (int i = 0; i < count; ++i) {
        put(x + i, y, text[static_cast<std::size_t>(i)], attributes);
    }
}

// Writes blanks, so it also erases what was drawn there before; boxes and lists use it to cover
// what lies behind them.
void Canvas::fill(const Rect& area, unsigned attributes) {
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            put(x, y, L' ', attributes);
        }
    }
}

// An area under 2 cells either way has no room for opposite borders, so it gets no frame. The
// sides leave out the corners, which are put last.
void Canvas::frame(const Rect& area, unsigned attributes) {
    if (area.width < 2 || area.height < 2) {
        return;
    }
    const int right = area.x + area.width - 1;
    const int bottom = area.y + area.height - 1;
    for (int x = area.x + 1; x < right; ++x) {
        put(x, area.y, kHorizontal, attributes);
        put(x, bottom, kHorizontal, attributes);
    }
    for (int y = area.y + 1; y < bottom; ++y) {
        put(area.x, y, kVertical, attributes);
        put(right, y, kVertical, attributes);
    }
    put(area.x, area.y, kTopLeft, attributes);
    put(right, area.y, kTopRight, attributes);
    put(area.x, bottom, kBottomLeft, attributes);
    put(right, bottom, kBottomRight, attributes);
}

std::wstring Canvas::row(int y) const {
    std::wstring out;
    for (int x = 0; x < width_; ++x) {
        out += at(x, y).ch;
    }
    // For a row of blanks only, the search answers npos; adding 1 wraps to 0, and the whole row is
    // erased.
    out.erase(out.find_last_not_of(L' ') + 1);
    return out;
}

std::wstring Canvas::text() const {
    std::wstring out;
    for (int y = 0; y < height_; ++y) {
        out += row(y);
        out += L'\n';
    }
    return out;
}

// --- Layout -----------------------------------------------------------------------------------
std::vector<Placement> layoutControls(HWND dialog) {
    // The rectangles are relative to the dialog's client area; drawDialog adds the place of the
    // frame. A dialog without a template has nothing to place.
    std::vector<Placement> out;
    const win32::DialogTemplate* layout = win32::dialogTemplateOf(dialog);
    if (layout == nullptr) {
        return out;
    }
    const auto [frameWidth, frameHeight] = dialogFrameSize(dialog);
    const int clientWidth = frameWidth - 2;
    const int clientHeight = frameHeight - 2;
    const std::vector<HWND> children = win32::childWindows(dialog);
    // Children and template items are matched by position alone, so the children must come in the
    // template's order. A child beyond the last item gets no place and is not drawn.
    for (std::size_t i = 0; i < children.size() && i < layout->items.size(); ++i) {
        const win32::DialogItemTemplate& item = layout->items[i];
        HWND window = children[i];
        Rect r;
        r.x = cellX(item.x);
        // The width is the distance between two rounded edges, not a rounded width, so controls
        // that touch in dialog units touch in cells. With x 6 and cx 50, the edges are 2 and 14
        // and the width is 12; a neighbour at 56 starts at 14.
        r.width = std::max(1, cellX(item.x + item.cx) - r.x);
        const bool group =
            win32::windowKind(window) == win32::WindowKind::Button && buttonKind(window) == ButtonKind::Group;
        if (group) {
            // The frame runs through the middle of the caption's line.
            r.y = cellY(item.y + 4);
            // At least 2 rows, since Canvas::frame draws nothing lower. With y 7 and cy 50 the top
            // is at 1 and the bottom edge at 7, so the height is 6.
            r.height = std::max(2, cellY(item.y + item.cy) - r.y);
        } else {
            r.y = cellY(item.y);
            // A label gets one row for each full 8 units, so 20 units give 2, and never less than
            // one. Other controls take a single row whatever their height; a combo's template
            // height serves listRowsOf instead.
            r.height = win32::windowKind(window) == win32::WindowKind::Static ? std::max(1, item.cy / 8) : 1;
        }
        // Keep every control inside the client area.
        r.x = std::min(r.x, std::max(0, clientWidth - 1));
        r.y = std::min(r.y, std::max(0, clientHeight - 1));
        // The position was brought inside first, so at least one cell remains for the size.
        r.width = std::min(r.width, clientWidth - r.x);
        r.height = std::min(r.height, clientHeight - r.y);
        out.push_back({window, r});
    }
    return out;
}

std::pair<int, int> dialogFrameSize(HWND dialog) {
    const win32::DialogTemplate* layout = win32::dialogTemplateOf(dialog);
    if (layout == nullptr) {
        // Without a template only the border is left.
        return {2, 2};
    }
    // Rounded up, unlike the controls' positions, so that a part of a cell at the edge still gets
    // room: 186 by 95 units give 47 by 12 cells, or 49 by 14 with the border.
    const int width = std::max(1, (std::max<int>(0, layout->cx) + 3) / 4);
    const int height = std::max(1, (std::max<int>(0, layout->cy) + 7) / 8);
    return {width + 2, height + 2};
}

bool fitsOn(const Canvas& canvas, HWND dialog) {
    const auto [width, height] = dialogFrameSize(dialog);
    return width <= canvas.width() && height <= canvas.height();
}

// --- Dialogs ----------------------------------------------------------------------------------
void drawDialog(Canvas& canvas, DialogView& view, bool active) {
    // Must come before any drawing: it may move the focus in the model, and the controls below are
    // drawn from the view's focus, open list and selection.
    if (active) {
        settleFocus(view);
    }
    const auto [width, height] = dialogFrameSize(view.dialog);
    view.frame = {(canvas.width() - width) / 2, (canvas.height() - height) / 2, width, height};
    // A dialog larger than the canvas would start at a negative position; it starts at the edge
    // instead, and its far side is cut off.
    view.frame.x = std::max(0, view.frame.x);
    view.frame.y = std::max(0, view.frame.y);
    view.drawn = true;
    canvas.fill(view.frame, kPlain);
    canvas.frame(view.frame, kPlain);
    const std::wstring caption = shown(win32::windowText(view.dialog), false);
    if (!caption.empty() && width > 4) {
        const std::wstring title = L" " + clipped(caption, width - 4) + L" ";
        canvas.text(view.frame.x + (width - static_cast<int>(title.size())) / 2, view.frame.y, title,
                    active ? kBold : kPlain);
    }

    const int left = view.frame.x + 1;
    const int top = view.frame.y + 1;
    // Rebuilt at each drawing, in drawing order. clickAt reads it from the back, and drawOpenList
    // looks up its combo here.
    view.controls.clear();
    const std::vector<Placement> placements = layoutControls(view.dialog);
    // Group boxes first: they only frame what lies inside them, whatever the template order.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Placement& placement : placements) {
            HWND window = placement.window;
            const win32::WindowKind kind = win32::windowKind(window);
            const bool group = kind == win32::WindowKind::Button && buttonKind(window) == ButtonKind::Group;
            // The first pass takes only group boxes, the second only the others. A hidden control
            // is skipped in both and gets no rectangle, so it cannot be clicked.
            if ((pass == 0) != group || IsWindowVisible(window) == FALSE) {
                continue;
            }
            const Rect r{left + placement.cells.x, top + placement.cells.y, placement.cells.width,
                         placement.cells.height};
            const unsigned look = enabledLook(window);
            switch (kind) {
                case win32::WindowKind::Button:
                    drawButton(canvas, view, window, r, look, active);
                    break;
                case win32::WindowKind::ComboBox:
                    drawCombo(canvas, view, window, r, look, active);
                    break;
                case win32::WindowKind::Edit:
                    drawEdit(canvas, view, window, r, look, active);
                    break;
                case win32::WindowKind::Static:
                case win32::WindowKind::ListBox:
                    drawStatic(canvas, window, r, look);
                    break;
                default:
                    break;
            }
            // Disabled controls are recorded too; clickAt sorts them out when the click comes.
            view.controls.emplace_back(window, r);
        }
    }
    // Drawn last so that the list lies over the controls, and because the search for its combo
    // needs the finished list of rectangles.
    if (active && view.openList != nullptr) {
        drawOpenList(canvas, view);
    }
}

void drawTooSmall(Canvas& canvas, HWND dialog) {
    // The same size that fitsOn compares, so the numbers in the message are the ones that decided.
    const auto [width, height] = dialogFrameSize(dialog);
    const std::wstring text =
        L"The terminal is too small for the dialog \"" + shown(win32::windowText(dialog), false) +
        L"\": it needs " + std::to_wstring(width) + L" x " + std::to_wstring(height) +
        L" characters and has " + std::to_wstring(canvas.width()) + L" x " +
        std::to_wstring(canvas.height()) + L".\nEnlarge the terminal, or press Esc to cancel the dialog.";
    // One column stays free on each side. The width is at least 1 because wrapped gives no lines
    // at all for 0.
    const std::vector<std::wstring> lines = wrapped(text, std::max(1, canvas.width() - 2), true);
    // Centred from top to bottom; if there are more lines than rows it starts at the top, and the
    // canvas drops the rest.
    const int top = std::max(0, (canvas.height() - static_cast<int>(lines.size())) / 2);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        canvas.text(1, top + static_cast<int>(i), lines[i], kBold);
    }
}

// --- Message boxes and task dialogs -----------------------------------------------------------
void drawChoiceBox(Canvas& canvas, ChoiceBox& box) {
    // The box's text and choices are laid out for at most 72 cells, less on a narrow canvas: 80
    // columns give 72, 60 give 56. Border and blank take 4 of them, which leaves 68 or 56 - 4 = 52
    // for the text.
    const int widest = std::max(1, std::min(canvas.width() - 4, 72));
    const std::vector<std::wstring> lines = wrapped(box.text, std::max(1, widest - 4), true);
    std::vector<std::wstring> labels;
    int rowWidth = 0;
    for (const auto& choice : box.choices) {
        labels.push_back(L"[ " + shown(choice.text, true) + L" ]");
        // Two blanks separate neighbours: "[ OK ]" and "[ Cancel ]" need 6 + 2 + 10 = 18 cells.
        rowWidth += static_cast<int>(labels.back().size()) + (rowWidth > 0 ? 2 : 0);
    }
    int content = static_cast<int>(box.caption.size()) + 2;
    for (const auto& line : lines) {
        content = std::max(content, static_cast<int>(line.size()));
    }
    // Choices that do not fit side by side go below one another. The box is then as wide as its
    // longest label needs rather than the whole row.
    box.stacked = rowWidth > widest - 4;
    if (!box.stacked) {
        content = std::max(content, rowWidth);
    } else {
        for (const auto& label : labels) {
            content = std::max(content, static_cast<int>(label.size()));
        }
    }
    // The 4 cells are the border and a blank on each side. The canvas limits the width, but 2 are
    // kept so that there is still a frame.
    const int width = std::min(content + 4, std::max(2, canvas.width()));
    const int choiceRows = box.stacked ? static_cast<int>(labels.size()) : 1;
    // The 3 extra rows are the two borders and the empty line between text and choices: 2 lines of
    // text and one row of choices make 6.
    const int height =
        std::min(static_cast<int>(lines.size()) + choiceRows + 3, std::max(2, canvas.height()));
    const Rect frame{std::max(0, (canvas.width() - width) / 2), std::max(0, (canvas.height() - height) / 2),
                     width, height};
    canvas.fill(frame, kPlain);
    canvas.frame(frame, kPlain);
    if (!box.caption.empty()) {
        const std::wstring title = L" " + clipped(shown(box.caption, false), width - 4) + L" ";
        canvas.text(frame.x + (width - static_cast<int>(title.size())) / 2, frame.y, title, kBold);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        canvas.text(frame.x + 2, frame.y + 1 + static_cast<int>(i), lines[i], kPlain, width - 4);
    }
    // Cleared and refilled at each drawing, because the indexes must match those of box.choices
    // for handleChoiceKey.
    box.drawnChoices.clear();
    // With the frame at row 9 and 2 lines of text, these stand on 10 and 11, row 12 is empty and
    // the choices start on 13.
    const int choicesTop = frame.y + 2 + static_cast<int>(lines.size());
    // Used only when the choices stand side by side: a row of 18 in a box of 40 starts 11 cells
    // in.
    int x = frame.x + (width - rowWidth) / 2;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const int length = static_cast<int>(labels[i].size());
        const Rect r = box.stacked ? Rect{frame.x + 2, choicesTop + static_cast<int>(i), length, 1}
                                   : Rect{x, choicesTop, length, 1};
        // The limit ends a label before the right border: in a frame at 20 that is 40 wide, a
        // label at 22 may take 37 cells, up to column 58, and the border is at 59.
        canvas.text(r.x, r.y, labels[i], static_cast<int>(i) == box.focus ? kReverse | kBold : kPlain,
                    frame.x + width - 1 - r.x);
        box.drawnChoices.push_back(r);
        // The gap must equal the one counted in rowWidth, or the row would no longer be centred.
        x += length + 2;
    }
}

}  // namespace frontend::terminal
