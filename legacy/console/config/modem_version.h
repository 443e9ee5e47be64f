#pragma once
// The modem firmware version of a unit's modem version text as major * 100 + minor, the
// number the editor's rows and the main window's menus compare with.
#include <cstdint>
#include <string_view>

namespace konsol {

// Major is the decimal number right after the first "_V", minor the one that starts one
// character after major ends ("..._V2.05" gives 205). No "_V" gives 0; a text ending with
// major gives minor 0; numbers saturate instead of wrapping.
int32_t ModemVersionNumber(std::u16string_view text);
int32_t ModemVersionNumber(std::string_view text);

}  // namespace konsol
