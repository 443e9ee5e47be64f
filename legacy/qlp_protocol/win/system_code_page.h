#pragma once
// The system (ANSI) code page behind the portable code-page interface, one byte per
// character as the unit counts them.
#include <cstdint>

#include "common/code_page.h"

namespace qlp {

const kn::CodePage& SystemCodePage();
// One character to one byte of the system code page ('?' when it takes more or none): the
// builders' converter.
uint8_t SystemAnsiByte(char16_t c);

}  // namespace qlp
