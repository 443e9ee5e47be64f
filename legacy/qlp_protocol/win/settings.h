#pragma once
// The library's Windows pieces shared by the DLL and its tests: the system code page and the
// settings file beside the DLL ([AGPS] Server, Port, Account, Password). The account and the
// password are kept nowhere else and are empty unless the file names them.
#include <cstdint>
#include <string>

#include "common/code_page.h"
#include "legacy/qlp_protocol/lib_parts.h"

namespace qlp {

// The system code page, one byte per character ('?' where it has none).
uint8_t AnsiByte(char16_t c);
const kn::CodePage& SystemCodePage();

AidingSettings ReadAidingSettings(const std::wstring& iniPath);

}  // namespace qlp
