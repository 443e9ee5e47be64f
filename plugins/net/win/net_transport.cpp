#include "plugins/net/win/net_transport.h"

#include <windows.h>
#include <winsock2.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "common/locked_list.h"
#include "plugins/net/net_rules.h"

namespace kn::net {
namespace {

// One client. While it is in the client list the list owns it; NetCloseClient or NetStop
// takes it out and frees it only after its reader has ended and no NetSend still uses its
// socket.
struct ClientLink {
  int32_t number = 0;
  SOCKET socket = INVALID_SOCKET;             // TCP
  HANDLE reader = nullptr;                    // TCP
  HANDLE readerExit = nullptr;                // TCP
  volatile LONG readerState = 1;              // TCP: 1 running, 2 connection lost, 3 stop requested
  sockaddr_in peer{};                         // UDP
  int32_t peerLength = 0;                     // UDP
  int32_t idleTimeout = kDefaultIdleSeconds;  // UDP, seconds
  int64_t lastDatagram = 0;                   // UDP, seconds since 1970
  SRWLOCK io = SRWLOCK_INIT;                  // TCP: shared by NetSend; exclusive to close the socket
};

enum : LONG { kStopped = 0, kRunning = 1, kStopping = 3 };

struct NetState {
  volatile LONG state = kStopped;
  TransportEventCallback callback = nullptr;
  int port = 0;
  int mode = 0;
  SOCKET server = INVALID_SOCKET;
  HANDLE listener = nullptr;
  HANDLE listenerExit = nullptr;
  HANDLE callbackLock = nullptr;
  int32_t nextClient = 0;  // taken by the listener thread only
};

NetState g;
// UDP sends use the server socket: shared by NetSend, exclusive to NetStop closing it.
SRWLOCK g_serverLock = SRWLOCK_INIT;

// Pointers to ClientLink. Its mutex lives from the library's load to its unload.
struct ClientList {
  LockedList list;
  ClientList() { ListInit(&list); }
  ~ClientList() { ListFree(&list); }
} g_clients;

ClientLink* LinkOf(ListNode* node) {
  ClientLink* link;
  std::memcpy(&link, ListPayload(node), sizeof link);
  return link;
}

ClientLink* FindLocked(int number) {
  for (ListNode* node = g_clients.list.head; node; node = node->next)
    if (LinkOf(node)->number == number) return LinkOf(node);
  return nullptr;
}

int64_t Now() { return _time64(nullptr); }

bool Udp() { return g.mode == kModeUdp; }

// Every call into the console is made under the callback lock, never under the list mutex.
void Notify(int event, int client, const void* data, int length) {
  HANDLE lock = g.callbackLock;
  if (lock) WaitForSingleObject(lock, INFINITE);
  TransportEventCallback callback = g.callback;
  if (callback) callback(event, client, static_cast<const uint8_t*>(data), length);
  if (lock) ReleaseMutex(lock);
}

void NotifyNewClient(int number, const in_addr& address) {
  char dotted[16] = {};
  if (const char* text = inet_ntoa(address)) std::strncpy(dotted, text, sizeof dotted - 1);
  Notify(NetEventClient, number, dotted, int(std::strlen(dotted)));
}

// Pauses up to ms, returning early once a stop has been asked for.
void PauseUnlessStopping(unsigned ms) {
  for (unsigned waited = 0; waited < ms && g.state != kStopping; waited += kStopPollMs) Sleep(kStopPollMs);
}

// The caller owns the client: it is out of the list.
void FreeClient(ClientLink* link) {
  if (link->reader) {
    InterlockedExchange(&link->readerState, 3);
    WaitForSingleObject(link->reader, INFINITE);
    CloseHandle(link->reader);
  }
  AcquireSRWLockExclusive(&link->io);
  if (link->socket != INVALID_SOCKET) closesocket(link->socket);
  link->socket = INVALID_SOCKET;
  ReleaseSRWLockExclusive(&link->io);
  if (link->readerExit) CloseHandle(link->readerExit);
  delete link;
}

DWORD WINAPI TcpReader(void* arg) {
  auto* link = static_cast<ClientLink*>(arg);
  char buffer[kReadBuffer];
  while (link->readerState == 1) {
    int n = recv(link->socket, buffer, sizeof buffer, 0);
    if (link->readerState == 3) break;
    if (n > 0) {
      Notify(NetEventData, link->number, buffer, n);
    } else if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) {
      if (InterlockedCompareExchange(&link->readerState, 2, 1) == 1) Notify(NetEventLost, link->number, nullptr, 0);
      break;
    }
    Sleep(kReaderPeriodMs);
  }
  while (link->readerState != 3) Sleep(kStopPollMs);
  SetEvent(link->readerExit);
  return 0;
}

void AddTcpClient(SOCKET socket, const sockaddr_in& peer) {
  u_long nonBlocking = 1;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
  auto* link = new ClientLink;
  link->socket = socket;
  link->readerExit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The reader starts once the console knows the client, so no data comes before event 1.
  if (link->readerExit)
    link->reader = CreateThread(nullptr, kReaderStackBytes, TcpReader, link,
                                CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!link->reader) {
    FreeClient(link);
    return;
  }
  link->number = g.nextClient++;
  ListAppendSized(&g_clients.list, sizeof link, &link);
  NotifyNewClient(link->number, peer.sin_addr);
  ResumeThread(link->reader);
}

DWORD WINAPI TcpAcceptor(void*) {
  while (g.state != kStopping) {
    sockaddr_in peer{};
    int length = sizeof peer;
    SOCKET socket = accept(g.server, reinterpret_cast<sockaddr*>(&peer), &length);
    if (socket != INVALID_SOCKET) AddTcpClient(socket, peer);
    PauseUnlessStopping(kAcceptPeriodMs);  // at most one connection a second
  }
  SetEvent(g.listenerExit);
  return 0;
}

void HandleDatagram(const sockaddr_in& from, int fromLength, const char* data, int n) {
  int number = -1;
  bool created = false;
  {
    ListGuard guard(&g_clients.list);
    for (ListNode* node = g_clients.list.head; node; node = node->next) {
      ClientLink* link = LinkOf(node);
      if (link->peerLength == fromLength && std::memcmp(&link->peer, &from, sizeof from) == 0) {
        link->lastDatagram = Now();
        number = link->number;
        break;
      }
    }
    if (number < 0) {
      if (g_clients.list.count >= kMaxUdpClients) return;
      auto* link = new ClientLink;
      link->number = g.nextClient++;
      link->peer = from;
      link->peerLength = fromLength;
      link->lastDatagram = Now();
      ListAppendSized(&g_clients.list, sizeof link, &link);
      number = link->number;
      created = true;
    }
  }
  if (created) NotifyNewClient(number, from.sin_addr);
  if (n > 0) Notify(NetEventData, number, data, n);
}

// Every UDP client past its idle time-out is reported lost, on each pass until the console
// closes it.
void ReportIdleClients() {
  std::vector<int> idle;
  {
    ListGuard guard(&g_clients.list);
    int64_t now = Now();
    for (ListNode* node = g_clients.list.head; node; node = node->next) {
      ClientLink* link = LinkOf(node);
      if (UdpIdle(now, link->lastDatagram, link->idleTimeout)) idle.push_back(link->number);
    }
  }
  for (int number : idle) Notify(NetEventLost, number, nullptr, 0);
}

DWORD WINAPI UdpReceiver(void*) {
  char buffer[kReadBuffer];
  while (g.state == kRunning) {
    for (int i = 0; i < kMaxDatagramsPerPass; ++i) {
      sockaddr_in from{};
      int fromLength = sizeof from;
      int n = recvfrom(g.server, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (g.state != kRunning) break;
      if (n == SOCKET_ERROR) {
        int error = WSAGetLastError();
        // A reset reports an earlier send to a closed port; an oversized datagram is no frame.
        if (error == WSAECONNRESET || error == WSAEMSGSIZE) continue;
        break;
      }
      HandleDatagram(from, fromLength, buffer, n);
    }
    if (g.state != kRunning) break;
    ReportIdleClients();
    Sleep(kReceiverPeriodMs);
  }
  SetEvent(g.listenerExit);
  return 0;
}

// Hands every byte to the socket; a full send buffer is waited for, but the rest is given up
// once no room came for a while, or at once when the client is being closed.
void SendAll(ClientLink* link, const char* data, int length) {
  SOCKET socket = link->socket;
  DWORD start = GetTickCount();
  int sent = 0;
  while (sent < length && link->readerState != 3) {
    int n = send(socket, data + sent, length - sent, 0);
    if (n > 0) {
      sent += n;
      start = GetTickCount();
      continue;
    }
    if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) return;
    DWORD waited = GetTickCount() - start;
    if (waited >= kSendWaitMs) return;
    DWORD remaining = kSendWaitMs - waited;
    if (remaining > kStopPollMs) remaining = kStopPollMs;  // looks at a close request between waits
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(socket, &writable);
    timeval timeout{0, long(remaining * 1000)};
    select(0, nullptr, &writable, nullptr, &timeout);
  }
}

void CloseIfSet(HANDLE& h) {
  if (h) CloseHandle(h);
  h = nullptr;
}

void ClearStartState() {
  CloseIfSet(g.callbackLock);
  g.callback = nullptr;
}

}  // namespace

void ResetState() {
  g = NetState{};
  ListMutex* mutex = g_clients.list.mutex;
  g_clients.list = LockedList{};
  g_clients.list.mutex = mutex;
}

void FillNetRecord(PluginRecord* record) {
  static PluginSlot const slots[] = {kn::Slot(&NetStart), kn::Slot(&NetStop), kn::Slot(&NetSend),
                                     kn::Slot(&NetCloseClient), kn::Slot(&NetSetTimeout)};
  FillPluginRecord(record, PluginKindNet, kNetVersion, slots);
}

}  // namespace kn::net

using namespace kn::net;

extern "C" int KN_CDECL NetStart(TransportEventCallback callback, int port, int mode) {
  if (g.state != kStopped) return kAlreadyRunning;
  g.callback = callback;
  g.port = port;
  g.mode = mode;
  g.callbackLock = CreateMutexW(nullptr, FALSE, nullptr);

  bool udp = mode == kModeUdp;
  SOCKET server = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, udp ? IPPROTO_UDP : IPPROTO_TCP);
  if (server == INVALID_SOCKET) {
    ClearStartState();
    return kSocketFailed;
  }
  u_long nonBlocking = 1;
  ioctlsocket(server, FIONBIO, &nonBlocking);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(u_short(port));
  // A port setting outside the 16-bit range is refused, not truncated to some other port.
  bool portValid = port >= 0 && port <= 0xFFFF;
  if (!portValid || bind(server, reinterpret_cast<sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
    closesocket(server);
    ClearStartState();
    return kBindFailed;
  }
  if (!udp && listen(server, SOMAXCONN) == SOCKET_ERROR) {
    closesocket(server);
    ClearStartState();
    return kListenFailed;
  }
  g.server = server;
  g.state = kRunning;
  g.listenerExit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g.listener = CreateThread(nullptr, 0, udp ? UdpReceiver : TcpAcceptor, nullptr, 0, nullptr);
  return 0;
}

extern "C" void KN_CDECL NetStop() {
  if (g.state != kRunning) return;
  InterlockedExchange(&g.state, kStopping);
  if (g.listener) WaitForSingleObject(g.listener, INFINITE);
  CloseIfSet(g.listener);
  CloseIfSet(g.listenerExit);
  AcquireSRWLockExclusive(&g_serverLock);
  closesocket(g.server);
  g.server = INVALID_SOCKET;
  ReleaseSRWLockExclusive(&g_serverLock);

  std::vector<ClientLink*> links;
  {
    kn::ListGuard guard(&g_clients.list);
    for (kn::ListNode* node = g_clients.list.head; node; node = node->next) links.push_back(LinkOf(node));
    kn::ListClear(&g_clients.list);
  }
  for (ClientLink* link : links) InterlockedExchange(&link->readerState, 3);  // all readers end together
  for (ClientLink* link : links) FreeClient(link);

  ClearStartState();
  g.nextClient = 0;
  InterlockedExchange(&g.state, kStopped);
}

extern "C" int KN_CDECL NetSend(int client, const uint8_t* data, int length) {
  const char* bytes = reinterpret_cast<const char*>(data);
  if (Udp()) {
    sockaddr_in to{};
    int toLength = 0;
    {
      kn::ListGuard guard(&g_clients.list);
      ClientLink* link = FindLocked(client);
      if (!link) return kUnknownClient;
      to = link->peer;
      toLength = link->peerLength;
    }
    if (bytes && length > 0) {
      AcquireSRWLockShared(&g_serverLock);
      if (g.server != INVALID_SOCKET) sendto(g.server, bytes, length, 0, reinterpret_cast<sockaddr*>(&to), toLength);
      ReleaseSRWLockShared(&g_serverLock);
    }
    return 0;
  }
  ClientLink* link = nullptr;
  {
    kn::ListGuard guard(&g_clients.list);
    link = FindLocked(client);
    if (!link) return kUnknownClient;
    AcquireSRWLockShared(&link->io);
  }
  if (bytes && length > 0 && link->socket != INVALID_SOCKET) SendAll(link, bytes, length);
  ReleaseSRWLockShared(&link->io);
  return 0;
}

extern "C" int KN_CDECL NetCloseClient(int client) {
  ClientLink* link = nullptr;
  {
    kn::ListGuard guard(&g_clients.list);
    for (kn::ListNode* node = g_clients.list.head; node; node = node->next) {
      if (LinkOf(node)->number == client) {
        link = LinkOf(node);
        kn::ListUnlink(node, &g_clients.list);
        break;
      }
    }
  }
  if (!link) return kUnknownClient;
  FreeClient(link);
  return 0;
}

extern "C" int KN_CDECL NetSetTimeout(int client, int seconds) {
  if (!Udp()) return kUnknownClient;
  kn::ListGuard guard(&g_clients.list);
  ClientLink* link = FindLocked(client);
  if (!link) return kUnknownClient;
  link->idleTimeout = seconds;
  return 0;
}
