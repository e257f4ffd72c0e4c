// Turns the screen model into the bytes that bring a terminal from what it shows to
// what the model holds. It knows nothing of file descriptors: it remembers what it has
// sent, so that each refresh carries only the changed cells, with a cursor move only
// where the next cell does not follow on and an SGR only where the attribute changes.
// The terminal's style says what it can show: without colours the model goes out as
// the PC's monochrome display showed it, and each glyph goes out in the locale's
// charset.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/screen.h"
#include "host/glyphs.h"
#include "host/terminal_caps.h"

namespace kel {

// The SGR parameters of a PC attribute: foreground 0-7 onto 30-37 and 8-15 onto
// 90-97 (on a terminal of 8 colours, bold and 30-37), background onto 40-47, each in
// PC order (blue, green, cyan, red, magenta, brown, grey); blink as 5.
int sgrForeground(int pcColour);
int sgrBackground(int pcColour);

// What a terminal can show: its capabilities, whether colour is off (NO_COLOR, or too
// few colours), and the glyphs of the locale's charset. The defaults are a UTF-8
// colour terminal.
struct TerminalStyle {
    TerminalCaps caps;
    bool monochrome = false;
    GlyphSet glyphs = utf8Glyphs();
};

class Renderer {
public:
    explicit Renderer(TerminalStyle style = {});

    // The size of the terminal. When it is smaller than the model, the part of the
    // model around the cursor is drawn (host/screen_window.h). A new size makes the next
    // refresh a full redraw.
    void setSize(int rows, int columns);
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // The model is about to be cleared: the next refresh clears the whole terminal
    // first, in the colour most of the model's blanks have by then.
    void noteClear();
    // What the terminal shows is no longer known (it was resumed, resized or written
    // to by others): the next refresh clears it and draws everything.
    void invalidate();
    // Others wrote to the terminal: where its cursor stands and which attribute it has
    // set are no longer known, though the cells are taken to show what they did.
    void forgetCursor();

    // The bytes of one refresh; empty when the terminal already shows the model with the
    // cursor in place. The first refresh is a full redraw.
    std::string refresh(const Screen& screen);

    // Text for the terminal after the refresh: each byte as its glyph in the charset,
    // line ends kept. The cursor is then no longer known.
    std::string text(std::string_view bytes);

    // Attributes reset, the line-drawing set off, the cursor visible. The renderer
    // forgets the attribute it had set.
    std::string leave();
    // The last refresh of a run, then the bytes of leave; but in colour, a refresh in which
    // nothing shows (host/hand_back.h) clears the terminal in its own colours instead
    // of black, so that the shell's lines that follow match the rest of its window.
    std::string lastRefresh(const Screen& screen);
    // The same bytes, the renderer's state untouched.
    std::string resetBytes() const;
    // What gives the terminal back at an end by a signal: the reset of leave, then the
    // cursor where host/hand_back.h puts it (below the last row that shows anything).
    std::string handBack() const;
    // The last row of the terminal that shows anything; 0 when none does, -1 before the
    // first refresh.
    int lastRowInUse() const;

private:
    struct Shown {
        std::uint8_t ch;
        std::uint8_t attr;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown shownOf(Cell cell) const;
    std::string moveBytes(int row, int column) const;

    void moveTo(std::string& out, int row, int column);
    void setAttr(std::string& out, std::uint8_t attr, bool blank);
    void addForeground(std::string& params, std::uint8_t attr) const;
    void putGlyph(std::string& out, std::uint8_t ch);
    void clearAll(std::string& out, const Screen& screen);

    TerminalStyle style_;
    bool colour_;           // SGR colours; else the monochrome attributes
    bool brightAsBold_;     // in colour, the bright foregrounds as bold and the base colour
    bool dropsBright_;      // in colour, no way to show the bright foregrounds
    bool sgr_;              // any SGR at all
    bool usesLineDrawing_;  // some glyph goes through the line-drawing set
    int rows_ = Screen::rows;
    int columns_ = Screen::columns;
    bool valid_ = false;  // shown_ is what the terminal shows
    bool clearPending_ = false;
    // What each cell of the terminal shows, from its top-left corner.
    std::array<Shown, Screen::rows * Screen::columns> shown_{};
    bool cursorKnown_ = false;  // the terminal's cursor is at cursorRow_, cursorColumn_
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    bool attrKnown_ = false;  // the terminal's attribute is attr_
    std::uint8_t attr_ = 7;
    bool lineDrawingKnown_ = false;  // the line-drawing set is on when lineDrawingOn_
    bool lineDrawingOn_ = false;
};

}  // namespace kel
