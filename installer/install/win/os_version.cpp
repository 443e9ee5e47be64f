/*
 * Asks Windows for its version and native processor and puts the version to IsWindows2000Rule;
 * when both version queries fail, known stays false and IsWindows2000 answers false.
 */
#include "installer/install/win/os_version.h"

#include "installer/install/install_rules.h"

namespace kn::install {

OsVersion ReadOsVersion() {
  OsVersion v;
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  BOOL ok = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex));
  // The extended query can be refused; the basic one then fills the same three fields of ex, so
  // the code below serves both.
  if (!ok) {
    OSVERSIONINFOW basic{};
    basic.dwOSVersionInfoSize = sizeof basic;
    ok = GetVersionExW(&basic);
    if (ok) {
      ex.dwPlatformId = basic.dwPlatformId;
      ex.dwMajorVersion = basic.dwMajorVersion;
      ex.dwMinorVersion = basic.dwMinorVersion;
    }
  }
  if (!ok) return v;
  v.known = true;
  v.platform = ex.dwPlatformId;
  v.major = ex.dwMajorVersion;
  v.minor = ex.dwMinorVersion;
  return v;
}

bool IsWindows2000() {
  OsVersion v = ReadOsVersion();
  return v.known && IsWindows2000Rule(v.platform, v.major, v.minor);
}

uint16_t NativeArchitecture() {
  SYSTEM_INFO si{};
  using NativeInfo = void(WINAPI*)(SYSTEM_INFO*);
  // Looked up at run time, so the module still loads where kernel32 lacks this export.
  auto native = reinterpret_cast<NativeInfo>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetNativeSystemInfo"));
  if (native)
    native(&si);
  else
    GetSystemInfo(&si);
  return si.wProcessorArchitecture;
}

}  // namespace kn::install
