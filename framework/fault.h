#pragma once
// Faults in how a program uses the framework: a control its template lacks, a dialog object
// destroyed while its window is open. Programs pass over them; the test driver makes each a
// test failure.
#include <string>

namespace fw {

using FaultSink = void (*)(const std::string& message);
// Null: faults are passed over.
void SetFaultSink(FaultSink sink);
void ReportFault(const std::string& message);

}  // namespace fw
