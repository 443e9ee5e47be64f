#include "plugins/uartlink/win/uart_transport.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/locked_list.h"
#include "common/win/serial_comm_win.h"
#include "plugins/uartlink/uart_rules.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t));

namespace kn::uart {
namespace {

// One open port with a unit behind it. It has one owner at a time: while it is in the port
// list, the list; after that, whoever took it out (the watcher for a port whose reader ended
// on a failed read, or UartStop). The owner frees it only after its reader thread has ended
// and every UartSend still writing to it has finished.
struct PortLink {
  HANDLE port = INVALID_HANDLE_VALUE;
  int32_t number = 0;
  volatile LONG64 lastKeepAlive = 0;
  HANDLE readerExit = nullptr;
  HANDLE reader = nullptr;
  volatile LONG lost = 0;     // the reader ended on a failed read and closed the port
  SRWLOCK io = SRWLOCK_INIT;  // shared by UartSend writes; exclusive to close the port
};

struct UartState {
  int started;
  int mode;
  int baud;
  TransportEventCallback callback;
  volatile LONG stop;
  HANDLE callbackLock;
  HANDLE wakeEvent;  // set only by UartStop; it also cuts short pending port I/O
  HANDLE exitEvent;
  HANDLE watcher;
};

UartState g{};

// Pointers to PortLink. Its mutex lives from the library's load to its unload.
struct PortList {
  LockedList list;
  PortList() { ListInit(&list); }
  ~PortList() { ListFree(&list); }
} g_ports;

PortLink* LinkOf(ListNode* node) {
  PortLink* link;
  std::memcpy(&link, ListPayload(node), sizeof link);
  return link;
}

int64_t Now() { return _time64(nullptr); }

// Every call into the console is made under the callback lock.
void Notify(int event, int link, const uint8_t* data, int length) {
  HANDLE lock = g.callbackLock;
  if (lock) WaitForSingleObject(lock, INFINITE);
  TransportEventCallback callback = g.callback;
  if (callback) callback(event, link, data, length);
  if (lock) ReleaseMutex(lock);
}

// Completes an overlapped read or write begun on the port. A stop request cancels it, so no
// thread stays blocked in port I/O once UartStop has begun. Returns the bytes moved.
DWORD FinishIo(HANDLE port, OVERLAPPED* ov, BOOL done, DWORD* error) {
  if (!done) {
    DWORD e = GetLastError();
    if (e != ERROR_IO_PENDING) {
      *error = e;
      return 0;
    }
    HANDLE waits[2] = {ov->hEvent, g.wakeEvent};
    if (WaitForMultipleObjects(waits[1] ? 2 : 1, waits, FALSE, INFINITE) != WAIT_OBJECT_0) CancelIoEx(port, ov);
  }
  DWORD moved = 0;
  *error = GetOverlappedResult(port, ov, &moved, TRUE) ? 0 : GetLastError();
  return moved;
}

DWORD ReadPort(HANDLE port, uint8_t* buffer, DWORD size, HANDLE event, DWORD* error) {
  OVERLAPPED ov{};
  ov.hEvent = event;
  return FinishIo(port, &ov, ReadFile(port, buffer, size, nullptr, &ov), error);
}

DWORD WritePort(HANDLE port, const void* data, DWORD size, HANDLE event, DWORD* error) {
  OVERLAPPED ov{};
  ov.hEvent = event;
  return FinishIo(port, &ov, WriteFile(port, data, size, nullptr, &ov), error);
}

// A read that ran into its time-out or was cut short by a stop is not a lost port.
bool IsReadFailure(DWORD error) { return error != 0 && error != ERROR_TIMEOUT && error != ERROR_OPERATION_ABORTED; }

void ClosePort(PortLink* link) {
  AcquireSRWLockExclusive(&link->io);
  if (link->port != INVALID_HANDLE_VALUE) {
    PurgeComm(link->port, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    CloseHandle(link->port);
    link->port = INVALID_HANDLE_VALUE;
  }
  ReleaseSRWLockExclusive(&link->io);
}

// The caller owns the link: it is out of the list, so no one else can reach it any more.
void FreeLink(PortLink* link) {
  if (link->reader) {
    WaitForSingleObject(link->reader, INFINITE);
    CloseHandle(link->reader);
  }
  ClosePort(link);
  if (link->readerExit) CloseHandle(link->readerExit);
  delete link;
}

void LoseLink(PortLink* link) {
  InterlockedExchange(&link->lost, 1);  // UartSend no longer finds it
  Notify(UartEventLost, link->number, nullptr, 0);
  ClosePort(link);
}

DWORD WINAPI ReaderThread(void* arg) {
  auto* link = static_cast<PortLink*>(arg);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) LoseLink(link);
  static uint8_t const* const keepAlive = reinterpret_cast<const uint8_t*>(kKeepAliveCommand);
  uint8_t buffer[kReadBuffer];
  while (event && !g.stop) {
    DWORD error = 0;
    DWORD n = ReadPort(link->port, buffer, sizeof buffer, event, &error);
    if (g.stop) break;
    if (n > 0) {
      Notify(UartEventData, link->number, buffer, int(n));
    } else if (IsReadFailure(error)) {
      LoseLink(link);
      break;
    }
    if (g.mode == kModeUart) {
      int64_t now = Now();
      if (KeepAliveDue(now, InterlockedCompareExchange64(&link->lastKeepAlive, 0, 0))) {
        InterlockedExchange64(&link->lastKeepAlive, now);
        WritePort(link->port, keepAlive, kCommandLength, event, &error);
      }
    }
    Sleep(kReaderPauseMs);
  }
  if (event) CloseHandle(event);
  SetEvent(link->readerExit);
  return 0;
}

// Opens and probes one port; a unit that answers "OK" gives a link whose reader waits,
// suspended, until the console has been told of the port.
PortLink* OpenPort(int number) {
  wchar_t name[32];
  std::swprintf(name, sizeof name / sizeof name[0], L"\\\\.\\COM%d", number);
  HANDLE port =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) return nullptr;
  COMMPROP props{};
  if (!GetCommProperties(port, &props) || props.dwProvSubType != RequiredSubType(g.mode)) {
    CloseHandle(port);
    return nullptr;
  }
  SetupComm(port, kReadBuffer, kReadBuffer);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  GetCommState(port, &dcb);
  dcb.BaudRate = DWORD(g.baud);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  SetCommState(port, &dcb);
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = 20;
  timeouts.ReadTotalTimeoutConstant = 1000;
  timeouts.WriteTotalTimeoutConstant = 2000;
  SetCommTimeouts(port, &timeouts);

  PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
  Sleep(kProbeSettleMs);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  uint8_t reply[kProbeReplyBuffer];
  DWORD n = 0;
  if (event) {
    DWORD error = 0;
    WritePort(port, kProbeCommand, kCommandLength, event, &error);
    WaitForSingleObject(g.wakeEvent, kProbeReplyWaitMs);
    n = ReadPort(port, reply, sizeof reply, event, &error);
    CloseHandle(event);
  }
  DWORD errors = 0;
  ClearCommError(port, &errors, nullptr);
  if (!ReplyHasOk(reply, n)) {
    CloseHandle(port);
    return nullptr;
  }

  auto* link = new PortLink;
  link->port = port;
  link->number = number;
  link->lastKeepAlive = Now();
  link->readerExit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (link->readerExit) link->reader = CreateThread(nullptr, 0, ReaderThread, link, CREATE_SUSPENDED, nullptr);
  if (!link->reader) {
    FreeLink(link);
    return nullptr;
  }
  return link;
}

bool InList(int number) {
  ListGuard guard(&g_ports.list);
  for (ListNode* node = g_ports.list.head; node; node = node->next)
    if (LinkOf(node)->number == number) return true;
  return false;
}

// Frees the links whose readers ended on a failed read, so their ports can be found again.
void ReapLostLinks() {
  std::vector<PortLink*> ended;
  {
    ListGuard guard(&g_ports.list);
    for (ListNode* node = g_ports.list.head; node;) {
      ListNode* next = node->next;
      PortLink* link = LinkOf(node);
      if (link->lost && WaitForSingleObject(link->readerExit, 0) == WAIT_OBJECT_0) {
        ended.push_back(link);
        ListUnlink(node, &g_ports.list);
      }
      node = next;
    }
  }
  for (PortLink* link : ended) FreeLink(link);
}

void ScanPorts() {
  // Read as the pass goes: a port listed while others are probed is still found.
  VisitSerialComm([](const SerialCommValue& value) {
    if (g.stop) return false;
    int number = SerialPortNumber(value.data);
    if (number <= 0 || InList(number)) return true;
    PortLink* link = OpenPort(number);
    if (!link) return true;
    ListAppendSized(&g_ports.list, sizeof link, &link);
    Notify(UartEventOpened, number, nullptr, 0);
    ResumeThread(link->reader);
    return true;
  });
}

DWORD WINAPI WatcherThread(void* wakeEvent) {
  while (!g.stop) {
    WaitForSingleObject(static_cast<HANDLE>(wakeEvent), kWatchPeriodMs);
    if (g.stop) break;
    ReapLostLinks();
    ScanPorts();
  }
  SetEvent(g.exitEvent);
  return 0;
}

void CloseIfSet(HANDLE& h) {
  if (h) CloseHandle(h);
  h = nullptr;
}

}  // namespace

void ResetState() {
  g = UartState{};
  ListMutex* mutex = g_ports.list.mutex;
  g_ports.list = LockedList{};
  g_ports.list.mutex = mutex;
}

void FillUartRecord(PluginRecord* record) {
  static PluginSlot const slots[] = {kn::Slot(&UartStart), kn::Slot(&UartStop), kn::Slot(&UartSend)};
  FillPluginRecord(record, PluginKindUart, kUartVersion, slots);
}

}  // namespace kn::uart

using namespace kn::uart;

extern "C" int KN_CDECL UartStart(int mode, int baud, TransportEventCallback callback) {
  if (g.started) return -996;
  g.mode = NormalisedMode(mode);
  g.baud = baud;
  g.callback = callback;
  g.stop = 0;
  g.callbackLock = CreateMutexW(nullptr, FALSE, nullptr);
  g.wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g.exitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g.watcher = CreateThread(nullptr, 0, WatcherThread, g.wakeEvent, 0, nullptr);
  g.started = 1;
  return 0;
}

extern "C" void KN_CDECL UartStop() {
  if (!g.started) return;
  InterlockedExchange(&g.stop, 1);
  if (g.wakeEvent) SetEvent(g.wakeEvent);
  if (g.watcher) WaitForSingleObject(g.watcher, INFINITE);
  CloseIfSet(g.watcher);
  CloseIfSet(g.exitEvent);

  std::vector<PortLink*> links;
  {
    kn::ListGuard guard(&g_ports.list);
    for (kn::ListNode* node = g_ports.list.head; node; node = node->next) links.push_back(LinkOf(node));
    kn::ListClear(&g_ports.list);
  }
  for (PortLink* link : links) FreeLink(link);

  CloseIfSet(g.callbackLock);
  g.callback = nullptr;
  CloseIfSet(g.wakeEvent);
  g.started = 0;
}

extern "C" int KN_CDECL UartSend(int port, const uint8_t* data, int length) {
  if (!g.started || !data || length <= 0) return 0;
  PortLink* link = nullptr;
  {
    kn::ListGuard guard(&g_ports.list);
    for (kn::ListNode* node = g_ports.list.head; node && !link; node = node->next) {
      PortLink* candidate = LinkOf(node);
      if (candidate->number == port && !candidate->lost) {
        AcquireSRWLockShared(&candidate->io);
        link = candidate;
      }
    }
  }
  if (!link) return 0;
  if (g.mode == kModeUart) InterlockedExchange64(&link->lastKeepAlive, Now());  // a send postpones the keep-alive
  DWORD written = 0;
  if (link->port != INVALID_HANDLE_VALUE) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event) {
      DWORD error = 0;
      written = WritePort(link->port, data, DWORD(length), event, &error);
      CloseHandle(event);
    }
    DWORD errors = 0;
    ClearCommError(link->port, &errors, nullptr);
  }
  ReleaseSRWLockShared(&link->io);
  return int(written);
}
