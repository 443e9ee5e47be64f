#pragma once
// Rules of the driver installer library that need no system: log lines, version tests,
// the names it builds and the registry values it accepts.
#include <cstdint>
#include <string>

namespace kn::install {

inline constexpr const char* kHardwareId = "USB\\VID_0471&PID_5209";
inline constexpr const char* kPackageDriver = "mdmusbser.sys";
inline constexpr size_t kMaxMessage = 255;

// Log flags (first argument of Log).
enum LogFlag : int { kLogFile = 1, kLogBox = 2, kLogSystemText = 4, kLogFormat = 8 };
// Results of InstallDriver and UnInstallDriver.
enum DriverInstallResult : int { kDriverDone = 1, kDriverPrepareFailed = 2, kDriverFailed = 3 };

// "[stamp] : message\n".
std::string LogLine(const std::string& stamp, const std::string& message);
// The second line of flag 4: the system's text, or its code when the system has none.
std::string SystemTextLine(const std::string& systemText, uint32_t code);
// What the box shows under the message with flag 4 ("" without the flag).
std::string SystemBoxText(const std::string& systemText, uint32_t code);
// "%s \n %s" of message and box text.
std::string BoxText(const std::string& message, const std::string& boxText);
// The system's message text without its trailing line break.
std::string TrimSystemText(std::string text);

// Platform 2 is NT. Architecture 9 is AMD64.
bool IsX64Rule(uint32_t platform, uint32_t major, uint32_t minor, uint16_t architecture);
bool IsWindows2000Rule(uint32_t platform, uint32_t major, uint32_t minor);

// Setup.ini section of the driver files.
inline const char* DriverSection(bool x64) { return x64 ? "Driver64" : "Driver32"; }
// The file part of a path (after its last backslash or slash).
std::string FileNamePart(const std::string& path);
// The precompiled twin of an installed inf: its last extension replaced by PNF.
std::string PnfTwin(const std::string& infName);
// A registry value naming a file in a system folder: a plain file name only (no separator,
// drive, or "..", not empty, at most 255 characters).
bool IsPlainFileName(const std::string& name);
// Case-insensitive comparison of ASCII names and ids.
bool SameName(const std::string& a, const std::string& b);
// Whether the modem class entry's driver file is the one this package installs, and may go:
// the package's own driver name or the file named by the Setup.ini "sys" key.
bool IsPackageDriver(const std::string& name, const std::string& iniSysName);

}  // namespace kn::install
