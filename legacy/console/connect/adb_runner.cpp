/*
 * Starts the phone bridge in two steps and shuts its server down. StartAdbBridge runs the batch
 * file and polls for a marker file; OpenAdbLink then has adb.exe forward a local port and retries
 * opening the link on it. Command lines come from two builders that return an empty launch for an
 * unusable folder, which the callers check before starting anything. System access goes through
 * BridgeSystem.
 */
#include "legacy/console/connect/adb_runner.h"

#include "legacy/console/connect/connect_rules.h"

namespace konsol {

namespace {

// Ten looks at 1000 ms give the batch file about ten seconds to produce the marker.
constexpr int kMarkerLooks = 10;
constexpr uint32_t kMarkerWaitMs = 1000;
// 51 tries at 100 ms come to 5.1 seconds of waiting, plus the time the open calls take.
constexpr int kOpenTries = 51;
constexpr uint32_t kOpenWaitMs = 100;

std::u16string Quoted(const std::u16string& text) { return u"\"" + text + u"\""; }

}  // namespace

bool IsSafeFolderForShell(const std::u16string& folder) {
  // The empty test has to come first, since back() on an empty string is undefined. The closing
  // backslash matters because file names are appended directly.
  if (folder.empty() || folder.back() != u'\\') return false;
  for (char16_t c : folder) {
    if (c == u'"' || c == u'%' || c < 0x20) return false;
  }
  return true;
}

ProcessLaunch AdbBatchLaunch(const std::u16string& systemFolder, const std::u16string& programFolder) {
  if (!IsSafeFolderForShell(systemFolder) || !IsSafeFolderForShell(programFolder)) return {};
  ProcessLaunch l;
  l.application = systemFolder + u"cmd.exe";
  // /s: the interpreter drops exactly the outer pair of quotes and runs the quoted path as
  // one word; /d: no AutoRun commands of the registry first.
  l.commandLine = Quoted(l.application) + u" /d /s /c \"" + Quoted(programFolder + u"adb.bat") + u"\"";
  l.currentFolder = programFolder;
  return l;
}

ProcessLaunch AdbLaunch(const std::u16string& programFolder, const std::u16string& arguments) {
  if (!IsSafeFolderForShell(programFolder)) return {};
  ProcessLaunch l;
  l.application = programFolder + u"adb.exe";
  // Arguments are appended without quoting or checking, so text from a user or a file must not be
  // passed in.
  l.commandLine = Quoted(l.application) + u" " + arguments;
  l.currentFolder = programFolder;
  return l;
}

int32_t StartAdbBridge(BridgeSystem& system, const std::u16string& systemFolder, const std::u16string& programFolder) {
  const std::u16string batch = programFolder + u"adb.bat";
  const std::u16string marker = programFolder + u"temp.txt";
  if (!system.FileExists(batch)) return kBridgeNoAnswer;
  ProcessLaunch launch = AdbBatchLaunch(systemFolder, programFolder);
  if (launch.application.empty()) return kBridgeNoAnswer;
  if (!system.RemoveFile(marker)) return kBridgeNoAnswer;
  if (!system.Start(launch, true)) return kBridgeNoAnswer;
  for (int i = 0; i < kMarkerLooks; ++i) {
    system.Sleep(kMarkerWaitMs);
    std::string bytes;
    // A file that cannot be opened yet is no failure, just a reason to look again. Every look
    // reads from the start, so a marker that was half written last time is found whole.
    if (!system.ReadStart(marker, kAdbMarkerReadLimit, bytes)) continue;
    if (AdbMarkerFound(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) return 0;
  }
  return kBridgeNoAnswer;
}

int32_t OpenAdbLink(BridgeSystem& system, const std::u16string& programFolder) {
  ProcessLaunch launch = AdbLaunch(programFolder, kAdbForwardArguments);
  if (launch.application.empty() || !system.FileExists(launch.application)) return kBridgeNoLink;
  if (!system.Start(launch, false)) return kBridgeNoLink;
  for (int i = 0; i < kOpenTries; ++i) {
    // A successful start does not mean the forwarding is ready, so there is a pause before every
    // try, the first included.
    system.Sleep(kOpenWaitMs);
    if (system.OpenLink(kAdbLocalPort, kPacedBaud) == 0) return 0;
  }
  return kBridgeNoLink;
}

bool StopAdbServer(BridgeSystem& system, const std::u16string& programFolder) {
  ProcessLaunch launch = AdbLaunch(programFolder, kAdbKillArguments);
  if (launch.application.empty() || !system.FileExists(launch.application)) return false;
  return system.Start(launch, false);
}

}  // namespace konsol
