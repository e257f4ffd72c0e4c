#include "host/diagnostic_line.h"

#include "common/program_end.h"
#include "host/exit_cleanup.h"

namespace kel {

DiagnosticLine::DiagnosticLine(const char* module) : prefix_(diagnosticPrefix(module)) {
    cleanup::setDiagnosticPrefix(prefix_);
}

void DiagnosticLine::write(bool afterText) {
    cleanup::writeSoundLineNow(afterText);
    if (!line_.empty()) cleanup::writeDiagnosticNow(line_.data(), line_.size());
    line_.clear();
}

void DiagnosticLine::writeEndBy(const std::string& what) {
    hold(prefix_ + "ended by " + what);
    write();
}

}  // namespace kel
