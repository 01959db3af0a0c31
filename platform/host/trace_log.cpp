// Formats the trace lines.
#include "platform/host/trace_log.h"

void TraceLog::Port(const char* op, uint16_t port, unsigned value, int digits) {
  if (out_ == nullptr) return;
  std::fprintf(out_, "%s 0x%04x 0x%0*x\n", op, static_cast<unsigned>(port), digits, value);
}

void TraceLog::Event(std::string_view text) {
  if (out_ == nullptr) return;
  std::fprintf(out_, "# %.*s\n", static_cast<int>(text.size()), text.data());
}
