#include "common/panel.h"

#include "common/console.h"
#include "common/program_end.h"

namespace kel {
namespace {

// The frame's colour: light grey, blinking.
constexpr int frameColor = 23;

void showText(const PanelText& text) {
    // The colour is set first, so that the blanks of tabTo take it too.
    setColor(text.color, 0);
    if (text.row != here)
        locate(text.row, text.column);
    else if (text.column != here)
        tabTo(text.column);
    if (text.lineEnd)
        printLine(text.text);
    else
        printText(text.text);
}

void showTexts(const std::vector<PanelText>& texts) {
    for (const PanelText& text : texts) showText(text);
}

}  // namespace

void showPanel(const Panel& panel) {
    if (panel.name.ofSite())
        noteSitePanel(panel.name.name());
    else if (!panel.name.name().empty())
        notePanel(panel.name.name(), panel.name.file());
    clearScreen();
    if (panel.chime == PanelChime::first) chime();
    showTexts(panel.heading);
    if (panel.frame.top != 0) {
        setColor(frameColor, 0);
        drawFrame(panel.frame.top, panel.frame.left, panel.frame.bottom, panel.frame.right);
    }
    if (panel.chime == PanelChime::afterFrame) chime();
    showTexts(panel.body);
    setColor(lightGrey, 0);
}

}  // namespace kel
