/*
 * Passes each fault message to the installed sink, or drops it.
 */
#include "framework/fault.h"

namespace fw {
namespace {
FaultSink g_sink = nullptr;
}

void SetFaultSink(FaultSink sink) { g_sink = sink; }
void ReportFault(const std::string& message) {
  if (g_sink) g_sink(message);
}

}  // namespace fw
