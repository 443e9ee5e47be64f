#pragma once
// Two COM ports of the Wine prefix joined by a socat pty pair: the plug-in opens one, the
// test's fake unit the other. The plug-in's port is entered in SERIALCOMM as a Bluetooth
// serial port.
#include <windows.h>

#include <string>

namespace kn_test {

// Runs a shell script on the Linux side and waits until it has finished.
bool RunHostShell(const std::string& script, DWORD ms = 5000);

class PtyLink {
 public:
  PtyLink(int pluginPort, int unitPort);
  ~PtyLink();
  PtyLink(const PtyLink&) = delete;
  PtyLink& operator=(const PtyLink&) = delete;

  bool ok() const { return ok_; }
  // Ends socat: both ports lose their peer.
  void Drop();

 private:
  int pluginPort_, unitPort_;
  std::string dir_;  // Linux path of the pair's folder
  bool ok_ = false;
  bool running_ = false;
};

}  // namespace kn_test
