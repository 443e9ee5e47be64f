#pragma once
// Runs the phone bridge's helpers: the program folder's adb.bat through the system's command
// interpreter and its adb.exe, each by quoted full path, never through the search path. The
// command lines are built here; the Windows side only starts them.
#include <cstdint>
#include <string>

namespace konsol {

// A program to start: its full path (the application name) and the whole command line.
struct ProcessLaunch {
  std::u16string application;
  std::u16string commandLine;
  std::u16string currentFolder;
};

// A folder as the console holds it: ends with a backslash. False for a path no command line
// can carry safely (quotes, line breaks, or '%', which the interpreter expands even within
// quotes).
bool IsSafeFolderForShell(const std::u16string& folder);

// "<system>\cmd.exe" /d /s /c ""<program folder>adb.bat"", run in the program folder.
// Empty when either folder is not safe.
ProcessLaunch AdbBatchLaunch(const std::u16string& systemFolder, const std::u16string& programFolder);
// "<program folder>adb.exe" <arguments>, run in the program folder. Arguments are the
// console's own fixed texts.
ProcessLaunch AdbLaunch(const std::u16string& programFolder, const std::u16string& arguments);

constexpr char16_t kAdbForwardArguments[] = u"forward tcp:7555 tcp:8028";
constexpr char16_t kAdbKillArguments[] = u"kill-server";

// Results of the bridge's two steps.
constexpr int32_t kBridgeNoAnswer = -973;
constexpr int32_t kBridgeNoLink = -995;

// What the bridge needs of the system, so its steps run the same with a test's fakes.
class BridgeSystem {
 public:
  virtual ~BridgeSystem() = default;
  virtual bool FileExists(const std::u16string& path) = 0;
  // True when the file is gone afterwards (also when it was not there).
  virtual bool RemoveFile(const std::u16string& path) = 0;
  virtual bool Start(const ProcessLaunch& launch, bool shown) = 0;
  virtual void Sleep(uint32_t ms) = 0;
  // Up to `limit` bytes of the file; false when it cannot be opened.
  virtual bool ReadStart(const std::u16string& path, size_t limit, std::string& bytes) = 0;
  // qlpDll_Open with {kind 7, port, baud}: 0 on success.
  virtual int32_t OpenLink(int32_t port, int32_t baud) = 0;
};

// adb.bat must exist; a leftover temp.txt is removed first (else a stale marker would pass);
// then up to 10 looks, a second apart, for the marker. 0 or kBridgeNoAnswer.
int32_t StartAdbBridge(BridgeSystem& system, const std::u16string& systemFolder, const std::u16string& programFolder);
// adb.exe forwards 7555 to the phone's 8028; up to 51 tries, 100 ms apart, to open the link.
// 0 or kBridgeNoLink.
int32_t OpenAdbLink(BridgeSystem& system, const std::u16string& programFolder);
// "adb kill-server" at exit: false when adb.exe is missing or would not start.
bool StopAdbServer(BridgeSystem& system, const std::u16string& programFolder);

}  // namespace konsol
