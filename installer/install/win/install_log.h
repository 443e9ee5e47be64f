#pragma once
// The installer's log (mdmSetup.log in the Windows folder's temp folder) and its boxes.
#include <cstdarg>

namespace kn::install {
int LogV(int flags, const char* fmt, va_list args);
// Lines of this library: file, system text, formatted (13).
void LogLine13(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
}  // namespace kn::install
