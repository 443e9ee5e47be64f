// A stand-in library with the link library's exports; its .def files choose which it exports.
#include <windows.h>

#include <cstdint>

extern "C" {
int32_t WINAPI qlpDll_Scan(int32_t, void*) { return 0; }
int32_t WINAPI qlpDll_Open(const void*) { return 0; }
int32_t WINAPI qlpDll_Close() { return 0; }
int32_t WINAPI qlpDll_SendCommand(int32_t, void*) { return 0; }
int32_t WINAPI qlpDll_PosFileOperate(uint32_t, void*, void*) { return 12345; }
}
