#include "common/panel.h"

#include "common/console.h"

namespace kel {

void showPanel(std::initializer_list<PanelStep> steps) {
    for (const PanelStep& step : steps) {
        switch (step.op) {
            case PanelStep::clear: clearScreen(); break;
            case PanelStep::chime: chime(); break;
            case PanelStep::at: locate(step.a, step.b); break;
            case PanelStep::color: setColor(step.a, step.b); break;
            case PanelStep::text: printText(step.words); break;
            case PanelStep::line: printLine(step.words); break;
            case PanelStep::tab: tabTo(step.a); break;
            case PanelStep::frame: drawFrame(step.a, step.b, step.c, step.d); break;
            case PanelStep::keyWait: waitForKey(); break;
        }
    }
}

}  // namespace kel
