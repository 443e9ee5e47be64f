#pragma once
// The phone bridge's system side: starts the launches of adb_runner.h with CreateProcessW
// (application name by full path), reads the marker file and waits.
#include <functional>
#include <string>

#include "legacy/console/connect/adb_runner.h"

namespace konsol {

// The system folder with its closing backslash; empty on failure.
std::u16string SystemFolder();
// Starts the program of `launch` (shown or hidden) without waiting for it.
bool StartProcess(const ProcessLaunch& launch, bool shown);

class WinBridgeSystem : public BridgeSystem {
 public:
  // openLink opens the library's kind-7 link (qlpDll_Open through the console's binding).
  explicit WinBridgeSystem(std::function<int32_t(int32_t port, int32_t baud)> openLink)
      : openLink_(std::move(openLink)) {}
  bool FileExists(const std::u16string& path) override;
  bool RemoveFile(const std::u16string& path) override;
  bool Start(const ProcessLaunch& launch, bool shown) override { return StartProcess(launch, shown); }
  void Sleep(uint32_t ms) override;
  bool ReadStart(const std::u16string& path, size_t limit, std::string& bytes) override;
  int32_t OpenLink(int32_t port, int32_t baud) override { return openLink_ ? openLink_(port, baud) : -1; }

 private:
  std::function<int32_t(int32_t, int32_t)> openLink_;
};

}  // namespace konsol
