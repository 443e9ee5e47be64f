// adb stand-in for the phone bridge: appends each run's arguments, a line a run, to
// adb_args.txt in its own folder. "forward tcp:A tcp:B" leaves a relay behind that takes one
// connection at a time on 127.0.0.1:A and carries it to 127.0.0.1:B (the phone's side),
// until "kill-server".
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cwchar>
#include <string>

namespace {

const wchar_t kKillEvent[] = L"Local\\kn_adb_standin_kill";

std::wstring SelfPath() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return self;
}

void LogArguments(int argc, wchar_t** argv) {
  std::wstring path = SelfPath();
  path = path.substr(0, path.find_last_of(L'\\') + 1) + L"adb_args.txt";
  std::wstring line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? L" " : L"") + std::wstring(argv[i]);
  line += L"\r\n";
  HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  std::string bytes(line.begin(), line.end());
  DWORD written = 0;
  WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

// "tcp:N" to N, 0 when it is not one.
int TcpPort(const wchar_t* text) {
  if (std::wcsncmp(text, L"tcp:", 4) != 0) return 0;
  int port = 0;
  for (const wchar_t* p = text + 4; *p; ++p) {
    if (*p < L'0' || *p > L'9') return 0;
    port = port * 10 + (*p - L'0');
    if (port > 65535) return 0;
  }
  return port;
}

std::wstring ReadyEventName(int port) { return L"Local\\kn_adb_standin_ready_" + std::to_wstring(port); }

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(u_short(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Moves bytes both ways until either side closes or the server is killed.
void Carry(SOCKET a, SOCKET b, HANDLE kill) {
  char buffer[4096];
  while (WaitForSingleObject(kill, 0) != WAIT_OBJECT_0) {
    fd_set read;
    FD_ZERO(&read);
    FD_SET(a, &read);
    FD_SET(b, &read);
    timeval wait{0, 50000};
    int n = select(0, &read, nullptr, nullptr, &wait);
    if (n < 0) return;
    for (SOCKET from : {a, b}) {
      if (!FD_ISSET(from, &read)) continue;
      SOCKET to = from == a ? b : a;
      int got = recv(from, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      for (int sent = 0; sent < got;) {
        int k = send(to, buffer + sent, got - sent, 0);
        if (k <= 0) return;
        sent += k;
      }
    }
  }
}

int Relay(int local, int remote) {
  HANDLE kill = CreateEventW(nullptr, TRUE, FALSE, kKillEvent);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ReadyEventName(local).c_str());
  if (!kill || !ready) return 1;
  ResetEvent(kill);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in at = Loopback(local);
  if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      listen(listener, 1) != 0)
    return 1;
  SetEvent(ready);
  while (WaitForSingleObject(kill, 0) != WAIT_OBJECT_0) {
    fd_set read;
    FD_ZERO(&read);
    FD_SET(listener, &read);
    timeval wait{0, 100000};
    if (select(0, &read, nullptr, nullptr, &wait) <= 0) continue;
    SOCKET client = accept(listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    SOCKET phone = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to = Loopback(remote);
    if (phone != INVALID_SOCKET && connect(phone, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
      Carry(client, phone, kill);
    if (phone != INVALID_SOCKET) closesocket(phone);
    closesocket(client);
  }
  closesocket(listener);
  WSACleanup();
  return 0;
}

// Starts the relay as a process of its own and waits until it listens, as adb's server does.
int Forward(int local, int remote) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ReadyEventName(local).c_str());
  if (!ready) return 1;
  ResetEvent(ready);
  std::wstring self = SelfPath();
  std::wstring command = L"\"" + self + L"\" --relay " + std::to_wstring(local) + L" " + std::to_wstring(remote);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    return 1;
  HANDLE both[2] = {ready, pi.hProcess};
  DWORD r = WaitForMultipleObjects(2, both, FALSE, 10000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(ready);
  return r == WAIT_OBJECT_0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wcscmp(argv[1], L"--relay") == 0) return Relay(_wtoi(argv[2]), _wtoi(argv[3]));
  LogArguments(argc, argv);
  if (argc == 4 && std::wcscmp(argv[1], L"forward") == 0) {
    int local = TcpPort(argv[2]), remote = TcpPort(argv[3]);
    return local && remote ? Forward(local, remote) : 1;
  }
  if (argc == 2 && std::wcscmp(argv[1], L"kill-server") == 0) {
    HANDLE kill = CreateEventW(nullptr, TRUE, FALSE, kKillEvent);
    if (kill) SetEvent(kill);
    // The relay sees it within its next wait.
    Sleep(300);
    if (kill) CloseHandle(kill);
    return 0;
  }
  return 0;
}
