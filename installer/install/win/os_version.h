#pragma once
// The running system's version, as the installer's version rules need it.
#include <windows.h>

#include <cstdint>

namespace kn::install {

struct OsVersion {
  bool known = false;
  uint32_t platform = 0, major = 0, minor = 0;
};
// The extended version structure first, then the basic one.
OsVersion ReadOsVersion();
bool IsWindows2000();
// The processor architecture of the system (native where the system offers it).
uint16_t NativeArchitecture();

}  // namespace kn::install
