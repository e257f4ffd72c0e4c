// A panel is a short table of texts, each with the row and column where it starts and
// its colour, and the frame that goes around its heading, under the name by which the
// diagnostic line of the end on it names it. showPanel draws it: the screen cleared,
// the heading's texts, the frame, the body's texts, the colour back to light grey.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/runtime.h"

namespace kel {

// The foregrounds of the panels, all on black.
inline constexpr int lightGrey = 7;
inline constexpr int brightWhite = 15;
inline constexpr int blinkingBrightWhite = 31;

// One text of a panel: row, column, colour, text. It starts at row and column; with no
// row (here), where the text before it left the cursor, and with a column but no row,
// after blanks in its colour up to that column (tabTo). A line end follows it unless
// the row goes on with the next text.
inline constexpr int here = 0;
inline constexpr bool rowGoesOn = false;

struct PanelText {
    int row = here;
    int column = here;
    int color = lightGrey;
    Text text{};
    bool lineEnd = true;
};

// The double-line frame, drawn in blinking light grey; none when top is 0.
struct PanelFrame {
    int top = 0, left = 0, bottom = 0, right = 0;
};

// Where the chime sounds: not at all (flag's panels chime at their end), as soon as the
// screen is cleared (kvt's), or once the frame is drawn.
enum class PanelChime : std::uint8_t { none, first, afterFrame };

// The panel as the diagnostic line of the end on it names it ("already moved"), with the
// file it shows when it shows one. It has no default, so no panel is made without it; a
// screen that the program does not end on says so (notAnEnd).
class PanelName {
public:
    PanelName(const char* name, Text file = {}) : name_(name), file_(std::move(file)) {}
    static PanelName notAnEnd() { return PanelName(); }
    // The panel of the site's own file (FLG.PRM): a missing file is said once, with the
    // folder where it was looked for.
    static PanelName ofSiteFile(const char* name) {
        PanelName panel(name);
        panel.ofSite_ = true;
        return panel;
    }

    const Text& name() const { return name_; }
    const Text& file() const { return file_; }
    bool ofSite() const { return ofSite_; }

private:
    PanelName() = default;
    Text name_;
    Text file_;
    bool ofSite_ = false;
};

struct Panel {
    PanelName name;
    PanelChime chime = PanelChime::none;
    std::vector<PanelText> heading{};  // the texts before the frame
    PanelFrame frame{};
    std::vector<PanelText> body{};  // the texts after it
};

// Notes the panel's name for the end's diagnostic line (unless it is notAnEnd), then
// draws it.
void showPanel(const Panel& panel);

}  // namespace kel
