// Turns the screen model into the bytes that bring a terminal from what it shows to
// what the model holds. It knows nothing of file descriptors: it remembers what it has
// sent, so that each frame carries only the changed cells, with a cursor move only
// where the next cell does not follow on and an SGR only where the attribute changes.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/screen.h"

namespace kel {

// The SGR parameters of a PC attribute: foreground 0-7 onto 30-37 and 8-15 onto
// 90-97, background onto 40-47, each in PC order (blue, green, cyan, red, magenta,
// brown, grey); blink as 5.
int sgrForeground(int pcColour);
int sgrBackground(int pcColour);

// What leaves the terminal as the shell expects it: attributes reset, cursor visible.
// Written at every end, from a signal handler too.
constexpr std::string_view terminalReset = "\x1b[0m\x1b[?25h";

class Renderer {
public:
    // The size of the terminal; only the top-left part of the model that fits is
    // drawn. A new size makes the next frame a full redraw.
    void setSize(int rows, int columns);
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // The model is about to be cleared: the next frame clears the whole terminal
    // first, in the colour most of the model's blanks have by then.
    void noteClear();
    // What the terminal shows is no longer known (it was resumed, resized or written
    // to by others): the next frame clears it and draws everything.
    void invalidate();
    // Others wrote to the terminal: where its cursor stands and which attribute it has
    // set are no longer known, though the cells are taken to show what they did.
    void forgetCursor();

    // The bytes of one frame; empty when the terminal already shows the model with the
    // cursor in place. The first frame is a full redraw.
    std::string frame(const Screen& screen);

    // The terminal reset. The renderer forgets the attribute it had set.
    std::string leave();

private:
    struct Shown {
        std::uint8_t ch;
        std::uint8_t attr;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    static Shown shownOf(Cell cell);

    void moveTo(std::string& out, int row, int column);
    void setAttr(std::string& out, std::uint8_t attr, bool blank);
    void clearAll(std::string& out, const Screen& screen);

    int rows_ = Screen::rows;
    int columns_ = Screen::columns;
    bool valid_ = false;        // shown_ is what the terminal shows
    bool clearPending_ = false;
    std::array<Shown, Screen::rows * Screen::columns> shown_{};
    bool cursorKnown_ = false;  // the terminal's cursor is at cursorRow_, cursorColumn_
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    bool attrKnown_ = false;    // the terminal's attribute is attr_
    std::uint8_t attr_ = 7;
};

}  // namespace kel
