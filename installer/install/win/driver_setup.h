#pragma once
// Installation and removal of the modem driver.
#include <windows.h>

#include <string>

namespace kn::install {

// The two system calls of device installation, apart so that they stay narrow.
bool CopyOemInf(const std::string& inf, std::string* dest);
bool UpdatePnpDriver(const char* hardwareId, const std::string& inf);

struct DriverPaths {
  bool x64 = false;
  std::string programFolder;  // without a trailing backslash
  std::string windowsFolder;
  std::string infFolder;      // with a trailing backslash
  std::string driversFolder;  // with a trailing backslash
};

bool IsX64System();
bool PrepareDriverPaths(DriverPaths* paths);
bool SetupDriver(const DriverPaths& paths);
bool RemoveDriver(const DriverPaths& paths);
void DeleteIntalledDriver(const DriverPaths& paths, const std::string& name, int mode);
void DeleteSpecifyFile(const std::string& path);

int InstallDriverNow();
int UnInstallDriverNow();

}  // namespace kn::install
