#pragma once
// The configuration rules' text services in the ANSI code page and the language library.
#include <string>

#include "console/config/config_rules.h"

namespace kn {

const ConfigTextServices& WinConfigTextServices();

// A path in the ANSI code page, only when every character converts and it fits in 260 bytes
// with its terminator: a path that would open another file is refused.
bool PathToAnsi(const std::wstring& path, std::string* ansi);

}  // namespace kn
