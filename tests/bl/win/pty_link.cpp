/*
 * Builds a linked pair of COM ports under Wine from a pair of pseudo-terminals. The constructor
 * gathers the setup into one shell script, has RunHostShell run it and wait for its end, and then
 * enters the ports in the registry. Drop ends the host processes, as if the connection were lost,
 * while the names remain; the destructor drops the link and then removes the names.
 */
#include "pty_link.h"

#include <cstdio>
#include <vector>

namespace kn_test {

namespace {

std::string WinePrefix() {
  char buf[1024];
  const DWORD n = GetEnvironmentVariableA("WINEPREFIX", buf, sizeof buf);
  // The call returns 0 for an unset variable and the needed size for a value that does not fit;
  // both give an empty string.
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

// Wine's drive Z: shows the Unix root, so /tmp/x becomes Z:\\tmp\\x.
std::string Dos(const std::string& unixPath) {
  std::string p = "Z:" + unixPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

bool Exists(const std::string& unixPath) {
  return GetFileAttributesA(Dos(unixPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A missing file and an empty one both give an empty string.
std::string ReadLine(const std::string& unixPath) {
  FILE* f = std::fopen(Dos(unixPath).c_str(), "rb");
  if (!f) return {};
  char buf[256] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::string s(buf, n);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The volatile option counts when the key is created here; a key that exists keeps its kind.
void SetValue(HKEY root, const wchar_t* key, const std::wstring& name, const std::wstring& value, bool isVolatile) {
  HKEY k;
  if (RegCreateKeyExW(root, key, 0, nullptr, isVolatile ? REG_OPTION_VOLATILE : 0, KEY_WRITE, nullptr, &k, nullptr) !=
      ERROR_SUCCESS)
    return;
  // The size is in bytes and includes the terminator: COM60 takes (5 + 1) * 2 = 12.
  RegSetValueExW(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}

void DeleteValue(HKEY root, const wchar_t* key, const std::wstring& name) {
  HKEY k;
  if (RegOpenKeyExW(root, key, 0, KEY_WRITE, &k) != ERROR_SUCCESS) return;
  RegDeleteValueW(k, name.c_str());
  RegCloseKey(k);
}

const wchar_t kSerialComm[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
const wchar_t kWinePorts[] = L"Software\\Wine\\Ports";

// Widens byte by byte, which is right for ASCII such as the device paths used here.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Starts a command in a session of its own that writes its process id first.
std::string Detached(const std::string& command, const std::string& pidFile, const std::string& input) {
  // The shell writes its own id and then uses exec, so the id stays that of the process to kill
  // later. With an input, -c makes that terminal the session's controlling one.
  return "(setsid " + std::string(input.empty() ? "" : "-c ") + "sh -c 'echo $$ > " + pidFile + "; exec timeout 120 " +
         command + "' < " + (input.empty() ? "/dev/null" : input) + " >/dev/null 2>&1 &); ";
}

}  // namespace

// Wine starts Linux programs for a Windows process but cannot wait for them: the script
// marks its end in a file.
bool RunHostShell(const std::string& script, DWORD ms) {
  // Another "; " is appended below, and an empty command between two semicolons is a shell syntax
  // error.
  std::string body = script;
  while (!body.empty() && (body.back() == ' ' || body.back() == ';')) body.pop_back();
  static LONG serial = 0;
  const std::string dir = std::string(KN_BINARY_DIR) + "/scratch/bl";
  // Process id and counter keep the marker names of parallel and successive runs apart.
  const std::string done = dir + "/shell-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(InterlockedIncrement(&serial)) + ".done";
  // The script stands inside double quotes on this command line, so it may use only single quotes
  // itself.
  std::string cmd = "Z:\\bin\\sh -c \"mkdir -p " + dir + "; " + body + "; echo done > " + done + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::vector<char> line(cmd.begin(), cmd.end());
  line.push_back(0);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  const DWORD start = GetTickCount();
  // The marker shows that the script reached its end, not that its commands succeeded.
  while (!Exists(done)) {
    if (GetTickCount() - start > ms) return false;
    Sleep(5);
  }
  DeleteFileA(Dos(done).c_str());
  return true;
}

PtyLink::PtyLink(int pluginPort, int unitPort) : pluginPort_(pluginPort), unitPort_(unitPort) {
  const std::string prefix = WinePrefix();
  if (prefix.empty()) return;
  dir_ = std::string(KN_BINARY_DIR) + "/scratch/bl/pty" + std::to_string(pluginPort);
  const std::string d = dir_;
  const std::string dev = prefix + "/dosdevices/com";
  std::string script = "rm -rf " + d + "; mkdir -p " + d + "; ";
  // Everything started here ends by itself should a test die before dropping the link.
  script += Detached("/usr/bin/socat pty,raw,echo=0,link=" + d + "/a pty,raw,echo=0,link=" + d + "/b", d + "/pid", "");
  // Waits up to 200 * 0.01 s, about two seconds, for socat to create both links, because the next
  // steps resolve them.
  script +=
      "i=0; while [ $i -lt 200 ] && ! { [ -e " + d + "/a ] && [ -e " + d + "/b ]; }; do sleep 0.01; i=$((i+1)); done; ";
  // The wineserver opens devices without O_NOCTTY, so the first pty it opens would become its
  // controlling terminal and the pair's end would send it SIGHUP. A holder session takes each
  // end as its controlling terminal first.
  script += Detached("sleep 120", d + "/ha", "$(readlink -f " + d + "/a)");
  script += Detached("sleep 120", d + "/hb", "$(readlink -f " + d + "/b)");
  script += "readlink -f " + d + "/a > " + d + "/pa; ";
  // The COM names point at the resolved terminals, not at socat's links; -n replaces a link left
  // from before.
  script += "ln -sfn $(readlink -f " + d + "/a) " + dev + std::to_string(pluginPort) + "; ";
  script += "ln -sfn $(readlink -f " + d + "/b) " + dev + std::to_string(unitPort) + "; ";
  // Waits until the three id files have content, as Drop reads them to know what to kill.
  script += "i=0; while [ $i -lt 200 ] && ! { [ -s " + d + "/pid ] && [ -s " + d + "/ha ] && [ -s " + d +
            "/hb ]; }; do sleep 0.01; i=$((i+1)); done";
  if (!RunHostShell(script)) return;
  const std::string pty = ReadLine(d + "/pa");
  if (pty.empty()) return;
  running_ = true;
  const std::wstring com = L"COM" + std::to_wstring(pluginPort);
  SetValue(HKEY_LOCAL_MACHINE, kWinePorts, com, W(pty), false);
  // Only the plug-in's port is listed here, so a search of this key does not turn up the unit's
  // end.
  SetValue(HKEY_LOCAL_MACHINE, kSerialComm, L"\\Device\\BthModem" + std::to_wstring(pluginPort), com, true);
  ok_ = true;
}

void PtyLink::Drop() {
  if (!running_) return;
  // Cleared first, so the destructor's call after an explicit Drop does nothing.
  running_ = false;
  std::string script;
  for (const char* f : {"/pid", "/ha", "/hb"}) {
    const std::string pid = "$(cat " + dir_ + f + ")";
    // kill -0 sends no signal and only asks whether the process exists, so the script ends once
    // the processes are gone.
    script += "kill " + pid + " 2>/dev/null; while kill -0 " + pid + " 2>/dev/null; do sleep 0.01; done; ";
  }
  RunHostShell(script);
}

PtyLink::~PtyLink() {
  Drop();
  DeleteValue(HKEY_LOCAL_MACHINE, kSerialComm, L"\\Device\\BthModem" + std::to_wstring(pluginPort_));
  DeleteValue(HKEY_LOCAL_MACHINE, kWinePorts, L"COM" + std::to_wstring(pluginPort_));
  const std::string prefix = WinePrefix();
  if (!prefix.empty())
    RunHostShell("rm -f " + prefix + "/dosdevices/com" + std::to_string(pluginPort_) + " " + prefix +
                 "/dosdevices/com" + std::to_string(unitPort_));
}

}  // namespace kn_test
