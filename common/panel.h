// A panel is a short table of steps: where to go, which colour, what to write, where
// the frame goes. showPanel carries the steps out in order.
#pragma once

#include <initializer_list>

#include "common/runtime.h"

namespace kel {

struct PanelStep {
    enum Op { clear, chime, at, color, text, line, tab, frame, keyWait };
    Op op;
    int a = 0, b = 0, c = 0, d = 0;  // at: row, column; color: foreground, background;
                                     // tab: column; frame: top, left, bottom, right
    Text words{};                    // text, line
};

inline PanelStep clearStep() { return {PanelStep::clear}; }
inline PanelStep chimeStep() { return {PanelStep::chime}; }
inline PanelStep atStep(int row, int column) { return {PanelStep::at, row, column}; }
inline PanelStep colorStep(int foreground, int background = 0) {
    return {PanelStep::color, foreground, background};
}
inline PanelStep textStep(Text words) { return {PanelStep::text, 0, 0, 0, 0, std::move(words)}; }
inline PanelStep lineStep(Text words = {}) {
    return {PanelStep::line, 0, 0, 0, 0, std::move(words)};
}
inline PanelStep tabStep(int column) { return {PanelStep::tab, column}; }
inline PanelStep frameStep(int top, int left, int bottom, int right) {
    return {PanelStep::frame, top, left, bottom, right};
}
inline PanelStep keyWaitStep() { return {PanelStep::keyWait}; }

void showPanel(std::initializer_list<PanelStep> steps);

}  // namespace kel
