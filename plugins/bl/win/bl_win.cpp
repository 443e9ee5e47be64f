/*
 * Runs the Bluetooth slots on Windows threads. A scan or a pairing claims the busy flag, works on
 * a detached thread through the core object and clears the flag at its end; a pairing also starts
 * a clicker thread that answers the system's prompt. Watching is separate: a watcher thread looks
 * for serial ports, lists those that answer the handshake and gives each a reader thread, while
 * sends look their port up in the same list. BluelinkStop ends the watcher first and then takes
 * the ports down one by one.
 */
#include "plugins/bl/win/bl_win.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <vector>

#include "common/locked_list.h"
#include "common/win/serial_comm_win.h"
#include "framework/module_folder.h"
#include "plugins/bl/bluelink_core.h"
#include "plugins/bl/win/system_bluetooth.h"

namespace {

constexpr DWORD kScanDelayMs = 300;
constexpr DWORD kPairDelayMs = 100;
constexpr DWORD kWatchPeriodMs = 3000;
constexpr DWORD kPromptPollMs = 50;
constexpr DWORD kPromptDialogDelayMs = 300;
constexpr DWORD kReadBuffer = 4096;
// Upper bound of the reply; the port's timeouts may end the read with fewer bytes.
constexpr int kHandshakeReply = 100;

// One open port, kept on the heap. Whoever takes its pointer out of the list becomes its owner and
// must wait for the reader and the running sends before freeing it.
struct PortRecord {
  HANDLE port;
  int32_t number;
  HANDLE readerExit;
  HANDLE reader;
  // The device address split into its low 32 and high 16 bits; both stay 0 until
  // BluelinkSetAddress fills them.
  uint32_t addressLow;
  uint16_t addressHigh;
  volatile LONG lost;           // the reader ended on a failed read; the list owner frees the record
  volatile LONG users;          // sends in progress
  uint8_t buffer[kReadBuffer];  // the reader's
};

// The link list: its mutex lives from the library's load to its end.
struct PortList {
  kn::LockedList list;
  PortList() {
    kn::ListInit(&list);
    // The list stores pointers, so a record keeps its address for its reader and senders whatever
    // happens to the node.
    list.elementSize = sizeof(PortRecord*);
  }
  ~PortList() { kn::ListFree(&list); }
} g_ports;

struct State {
  // Claimed by a compare-exchange from 0, so a scan and a pairing exclude each other.
  volatile LONG busy;
  int scanMode;
  TransportEventCallback scanCallback;
  TransportEventCallback pairCallback;
  uint64_t pairAddress;
  // Manual-reset and used twice per pairing: first to start the clicker, then to tell it that the
  // pairing is over.
  HANDLE promptEvent;
  volatile LONG watching;
  volatile LONG stop;
  TransportEventCallback watchCallback;
  // Serialises the watch callback between the watcher and the port readers.
  HANDLE callbackLock;
  HANDLE wakeEvent;
  HANDLE exitEvent;
  HANDLE watcher;
};
State g{};

std::u16string g_passkey = kn::kDefaultPasskey;
// Must stay above g_core, whose initialiser dereferences it: globals of one source file are
// initialised in order of declaration.
kn::BluetoothApi* g_api = &kn::SystemBluetoothApi();
std::unique_ptr<kn::BluelinkCore> g_core = std::make_unique<kn::BluelinkCore>(*g_api);

// ---- the system's pairing prompt ----

const wchar_t kBalloonClass[] = L"tooltips_class32";
const wchar_t kPromptClass[] = L"NativeHWNDHost";

// The prompt found by the clicker of the running pairing, confirmed once the service is on.
HWND volatile g_promptDialog = nullptr;
volatile LONG g_pairing = 0;  // number of the running or last pairing

// One clicker's pairing: its number and the windows of the two prompt classes that existed
// before it started, which are never touched.
struct ClickerRun {
  LONG pairing;
  std::vector<HWND> before;
};

bool HasClass(HWND w, const wchar_t* cls) {
  // Room for 63 characters and the terminator; a longer class name arrives cut and cannot equal
  // either prompt class.
  wchar_t name[64];
  return GetClassNameW(w, name, 64) > 0 && wcscmp(name, cls) == 0;
}

struct FindWindowArgs {
  const wchar_t* cls;
  bool all;  // every window of the class, visible or not (the snapshot)
  std::vector<HWND>* out;
};

BOOL CALLBACK CollectWindow(HWND w, LPARAM lp) {
  auto* a = reinterpret_cast<FindWindowArgs*>(lp);
  if (HasClass(w, a->cls) && (a->all || IsWindowVisible(w))) a->out->push_back(w);
  // TRUE keeps the enumeration going, so the caller gets all matches and not just the first.
  return TRUE;
}

std::vector<HWND> TopLevel(const wchar_t* cls, bool all) {
  std::vector<HWND> out;
  FindWindowArgs a{cls, all, &out};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&a));
  return out;
}

// A top-level window of the class (visible only, when asked) that appeared since the pairing
// started.
HWND NewPromptWindow(const ClickerRun& run, const wchar_t* cls, bool visibleOnly) {
  // Takes a fresh list on each call and returns the first window that is not in the snapshot. With
  // A and B in the snapshot and A and C present now, A is passed over and C returned.
  for (HWND w : TopLevel(cls, !visibleOnly)) {
    bool before = false;
    for (HWND b : run.before) before = before || b == w;
    if (!before) return w;
  }
  return nullptr;
}

// Posts instead of sending, so the caller does not wait for the prompt's thread. True means that
// both messages were queued, not that the prompt has acted on them.
bool PostEnter(HWND w) {
  return PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0x001C0001) && PostMessageW(w, WM_KEYUP, VK_RETURN, 0xC01C0001);
}

// Busy alone is not enough: a clicker left over from pairing 4 would see busy at 2 again during
// pairing 5, and the number tells it to end.
bool Pairing(const ClickerRun& run) { return g.busy == 2 && g_pairing == run.pairing; }

// Dismisses the system's pairing prompt, only while this plug-in's pairing runs and only on
// windows that appeared during it.
DWORD WINAPI PromptClicker(LPVOID p) {
  // Takes over the run that BluelinkPair released, so it is freed on each way out.
  std::unique_ptr<ClickerRun> run(static_cast<ClickerRun*>(p));
  // Signalled by ClickerPrompt::Begin, or by PairThread at its end if the pairing never got that
  // far; then the loop test fails and nothing is clicked.
  WaitForSingleObject(g.promptEvent, INFINITE);
  // Reset before the loop, so that the second wait below blocks until the pairing ends.
  ResetEvent(g.promptEvent);
  while (Pairing(*run)) {
    HWND balloon = NewPromptWindow(*run, kBalloonClass, true);
    if (balloon) {
      Sleep(kPromptPollMs);
      // The pairing may have ended during the sleep; a balloon that outlives it is left alone.
      if (!Pairing(*run)) break;
      PostMessageW(balloon, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(98, 30));
      PostMessageW(balloon, WM_LBUTTONUP, 0, MAKELPARAM(98, 30));
      Sleep(kPromptDialogDelayMs);
      // Unlike the balloon, the dialog is accepted while still invisible.
      HWND dialog = NewPromptWindow(*run, kPromptClass, false);
      if (dialog && Pairing(*run) && PostEnter(dialog)) {
        // Published only once Enter has been queued; ClickerPrompt::Confirm sends its own Enter to
        // this window.
        g_promptDialog = dialog;
        WaitForSingleObject(g.promptEvent, INFINITE);
        return 0;
      }
    }
    // Also reached when a clicked balloon brought up no dialog; the search then starts again from
    // the balloon.
    Sleep(kPromptPollMs);
  }
  return 0;
}

class ClickerPrompt : public kn::PairPrompt {
 public:
  void Begin() override { SetEvent(g.promptEvent); }
  void Confirm() override {
    HWND dialog = g_promptDialog;
    // The dialog may have closed since, and Windows can give its handle value to another window,
    // so both existence and class are checked before a key is posted.
    if (dialog && IsWindow(dialog) && HasClass(dialog, kPromptClass)) PostEnter(dialog);
  }
};

// ---- scan and pairing threads (their callbacks are called without the callback lock) ----

// Threads end on a failed allocation rather than take the process down.
template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

DWORD WINAPI ScanThread(LPVOID) {
  Sleep(kScanDelayMs);
  Guarded([] {
    g_core->Scan(g.scanMode, [](int event, const kn::BluetoothDeviceRecord* r) {
      // A missing record goes out as null with length 0, a present one as its raw bytes with their
      // size.
      if (g.scanCallback) g.scanCallback(event, 0, reinterpret_cast<const uint8_t*>(r), r ? int(sizeof *r) : 0);
    });
  });
  // Cleared before busy: once busy is 0, a new scan may store its own callback, which a later
  // clear would wipe out.
  g.scanCallback = nullptr;
  InterlockedExchange(&g.busy, 0);
  return 0;
}

DWORD WINAPI PairThread(LPVOID) {
  Sleep(kPairDelayMs);
  Guarded([] {
    ClickerPrompt prompt;
    g_core->Pair(g.pairAddress, g_passkey, prompt, [](int event, const kn::BluetoothDeviceRecord*) {
      // Pairing events carry their code alone; the record is not passed on.
      if (g.pairCallback) g.pairCallback(event, 0, nullptr, 0);
    });
  });
  g.pairCallback = nullptr;
  InterlockedExchange(&g.busy, 0);
  // Comes after busy is 0, so a clicker woken here finds its pairing over and ends.
  SetEvent(g.promptEvent);
  return 0;
}

bool StartDetached(LPTHREAD_START_ROUTINE fn) {
  HANDLE t = CreateThread(nullptr, 0, fn, nullptr, 0, nullptr);
  if (!t) return false;
  // Closing the handle does not end the thread; its completion shows only in the busy flag.
  CloseHandle(t);
  return true;
}

// ---- watcher and ports (their callbacks are called under the callback lock) ----

BOOL SystemPortRead(int, HANDLE h, void* buffer, DWORD size, DWORD* read) {
  return ReadFile(h, buffer, size, read, nullptr);
}
// Looked up again for each read, so a replacement also reaches readers that are already running,
// at their next read.
kn::BluelinkPortRead volatile g_portRead = SystemPortRead;

// The callback runs on the watcher's or a reader's thread. BluelinkStop waits for those threads,
// so the callback must not call it.
void EmitWatch(int event, int link, const uint8_t* data, int length) {
  WaitForSingleObject(g.callbackLock, INFINITE);
  if (g.watchCallback) g.watchCallback(event, link, data, length);
  ReleaseMutex(g.callbackLock);
}

DWORD WINAPI PortReader(LPVOID p) {
  auto* r = static_cast<PortRecord*>(p);
  while (!g.stop) {
    DWORD n = 0;
    const BOOL ok = g_portRead(r->number, r->port, r->buffer, kReadBuffer, &n);
    // Stop may have been set while the read was waiting; what that read brought is dropped.
    if (g.stop) break;
    // Bytes count before the result, so data that came with a failed read is still delivered. A
    // successful read of 0 bytes is a timeout, and the loop goes on.
    if (n > 0) {
      EmitWatch(kn::BlReceived, r->number, r->buffer, int(n));
    } else if (!ok) {
      // Reported before the flag is set: once flagged, the record may be reaped and the same port
      // number opened again, and its opening must not overtake this loss.
      EmitWatch(kn::BlPortLost, r->number, nullptr, 0);
      InterlockedExchange(&r->lost, 1);
      break;
    }
    Sleep(10);
  }
  // The reader's last use of the record; after this its owner may free it.
  SetEvent(r->readerExit);
  return 0;
}

// The record is out of the list: its one owner closes it once its reader has ended.
void ReleasePort(PortRecord* r) {
  // The reader uses the buffer and the handle, and sends use the handle, so both must be gone
  // before anything is closed. No new send can find an unlinked record.
  WaitForSingleObject(r->readerExit, INFINITE);
  while (r->users) Sleep(1);
  PurgeComm(r->port, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
  CloseHandle(r->port);
  CloseHandle(r->readerExit);
  CloseHandle(r->reader);
  delete r;
}

PortRecord* PortAt(kn::ListNode* node) { return *static_cast<PortRecord**>(kn::ListPayload(node)); }

// A lost port counts as listed until it is reaped, so it is not opened a second time while its old
// handle is still open.
bool Listed(int number) {
  kn::ListGuard lock(&g_ports.list);
  for (kn::ListNode* n = g_ports.list.head; n; n = n->next)
    if (PortAt(n)->number == number) return true;
  return false;
}

// Lost ports leave the list here, so a later pass may find them again.
void ReapLostPorts() {
  // Collected under the lock but released after it, because ReleasePort waits and senders need the
  // lock meanwhile.
  std::vector<PortRecord*> dead;
  {
    kn::ListGuard lock(&g_ports.list);
    for (kn::ListNode* n = g_ports.list.head; n;) {
      // Fetched first, since the node can no longer be followed once it is unlinked.
      kn::ListNode* next = n->next;
      PortRecord* r = PortAt(n);
      if (r->lost) {
        dead.push_back(r);
        kn::ListUnlink(n, &g_ports.list);
      }
      n = next;
    }
  }
  for (PortRecord* r : dead) ReleasePort(r);
}

std::vector<int> BluetoothPorts() {
  std::vector<int> ports;
  for (const kn::SerialCommValue& v : kn::ReadSerialComm()) {
    const int port = kn::BluetoothComPort(v.name, v.data);
    if (port > 0) ports.push_back(port);
  }
  return ports;
}

PortRecord* OpenBluelinkPort(int number) {
  wchar_t path[32];
  // The device prefix is needed for two-digit ports: COM10 does not open by its bare name.
  wsprintfW(path, L"\\\\.\\COM%d", number);
  // Share mode 0 makes the port exclusive. One that is in use elsewhere fails here and is tried
  // again in a later pass.
  HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  SetupComm(h, 4096, 4096);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Read first, so that the fields not set below keep their present values.
  GetCommState(h, &dcb);
  dcb.BaudRate = 921600;
  dcb.fBinary = TRUE;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  SetCommState(h, &dcb);
  COMMTIMEOUTS t{};
  // A read ends after a gap of 20 ms between bytes or after 1 second in all, which lets the reader
  // check the stop flag regularly; a write gives up after 2 seconds.
  t.ReadIntervalTimeout = 20;
  t.ReadTotalTimeoutConstant = 1000;
  t.WriteTotalTimeoutConstant = 2000;
  SetCommTimeouts(h, &t);
  PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
  DWORD errors = 0;
  ClearCommError(h, &errors, nullptr);

  int written = 0;
  // At most three writes, each continuing where the last one stopped: after 5 bytes the next
  // starts at offset 5. A failed write uses up a try, and a successful write of 0 bytes ends the
  // loop.
  for (int tries = 0; tries < 3 && written < kn::kBtHandshakeLength; ++tries) {
    DWORD w = 0;
    if (!WriteFile(h, kn::kBtHandshake + written, DWORD(kn::kBtHandshakeLength - written), &w, nullptr)) continue;
    if (w == 0) break;
    written += int(w);
  }
  uint8_t reply[kHandshakeReply];
  DWORD n = 0;
  // The reply is read only after the whole handshake went out, and the port is kept only if those
  // n bytes contain the handshake.
  if (written < kn::kBtHandshakeLength || !ReadFile(h, reply, sizeof reply, &n, nullptr) ||
      !kn::ContainsHandshake(reply, int(n))) {
    CloseHandle(h);
    return nullptr;
  }
  HANDLE exit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A failed allocation gives null here instead of an exception, so the port and the event can
  // still be closed. The braces zero the flags, the send count and the address.
  auto* r = exit ? new (std::nothrow) PortRecord{} : nullptr;
  if (!r) {
    if (exit) CloseHandle(exit);
    CloseHandle(h);
    return nullptr;
  }
  r->port = h;
  r->number = number;
  r->readerExit = exit;
  return r;
}

// For a record without a reader: ReleasePort would wait forever for an exit event that nobody
// sets.
void CloseUnstarted(PortRecord* r) {
  CloseHandle(r->port);
  CloseHandle(r->readerExit);
  delete r;
}

void WatchPass() {
  // Comes before the search, so a port lost since the last pass can be reopened in this one
  // instead of being skipped as listed.
  ReapLostPorts();
  for (int number : BluetoothPorts()) {
    if (g.stop) break;
    if (Listed(number)) continue;
    PortRecord* r = OpenBluelinkPort(number);
    if (!r) continue;
    // Listed before the opening is reported, so the callback can already send to the port or set
    // its address.
    if (kn::ListAppend(&g_ports.list, &r) != 0) {
      CloseUnstarted(r);
      continue;
    }
    // The reader starts after event 1, so a port's data never comes before its opening.
    r->reader = CreateThread(nullptr, 0, PortReader, r, CREATE_SUSPENDED, nullptr);
    // A send may already have found the record, so it is unlinked first and freed once the send
    // count is back to 0.
    if (!r->reader) {
      {
        kn::ListGuard lock(&g_ports.list);
        for (kn::ListNode* n = g_ports.list.head; n; n = n->next)
          if (PortAt(n) == r) {
            kn::ListUnlink(n, &g_ports.list);
            break;
          }
      }
      while (r->users) Sleep(1);
      CloseUnstarted(r);
      continue;
    }
    EmitWatch(kn::BlPortOpened, number, nullptr, 0);
    ResumeThread(r->reader);
  }
}

DWORD WINAPI Watcher(LPVOID) {
  while (!g.stop) {
    // Ends early when BluelinkStop or a repeated BluelinkWatch sets the event; otherwise a pass
    // runs after each 3-second wait, the first one included.
    WaitForSingleObject(g.wakeEvent, kWatchPeriodMs);
    if (g.stop) break;
    // Reset before the pass, so a wake that arrives during it leads to another pass instead of
    // being lost.
    ResetEvent(g.wakeEvent);
    Guarded(WatchPass);
  }
  SetEvent(g.exitEvent);
  return 0;
}

void CloseAndClear(HANDLE& h) {
  if (h) CloseHandle(h);
  h = nullptr;
}

}  // namespace

namespace kn {

int BluelinkBusy() { return int(g.busy); }

void BluelinkSetPortRead(BluelinkPortRead read) { g_portRead = read ? read : SystemPortRead; }

void BluelinkUseApi(BluetoothApi* api) {
  // Closed while the old interface is still in place, because the core reaches its radio through
  // it.
  if (g_core) g_core->CloseRadio();
  g_api = api ? api : &SystemBluetoothApi();
  g_core = std::make_unique<BluelinkCore>(*g_api);
}

void BluelinkLoadSettings(const std::wstring& folder) {
  wchar_t buf[64];
  const std::wstring path = folder + L"bl.ini";
  const DWORD n = GetPrivateProfileStringW(L"BLUETOOTH", L"Passkey", L"", buf, 64, path.c_str());
  // n excludes the terminator. The cast works because wchar_t is 16 bits wide on Windows, like
  // char16_t.
  g_passkey = PasskeyOrDefault(std::u16string(reinterpret_cast<const char16_t*>(buf), n));
  // An ordinary memset on a buffer about to go out of scope could be optimised away; this clearing
  // of the passkey's stack copy cannot.
  SecureZeroMemory(buf, sizeof buf);
}

void BluelinkLeave() {
  if (g_core) g_core->CloseRadio();
}

void BluelinkEnter(PluginRecord* record) {
  // Threads still running would use the state below: end them first.
  BluelinkStop();
  if (g_core) g_core->CloseRadio();
  // Carried over the reset, because a clicker may still be waiting on this event.
  const HANDLE prompt = g.promptEvent;
  g = State{};
  g.promptEvent = prompt;
  BluelinkLoadSettings(fw::ModuleFolder());
  static PluginSlot const slots[kBluelinkSlotCount] = {
      Slot(&BluelinkScan), Slot(&BluelinkPair),         Slot(&BluelinkWatch),        Slot(&BluelinkStop),
      Slot(&BluelinkSend), Slot(&BluelinkRemoveDevice), Slot(&BluelinkAuthenticate), Slot(&BluelinkSetAddress),
  };
  FillPluginRecord(record, PluginKindBluetooth, kBluelinkVersion, slots);
}

}  // namespace kn

extern "C" {

int KN_CDECL BluelinkScan(TransportEventCallback callback, int mode) {
  // Claimed before the callback and mode are stored, so a refused call leaves those of a running
  // scan untouched.
  if (InterlockedCompareExchange(&g.busy, 1, 0) != 0) return kn::kBlBusy;
  g.scanCallback = callback;
  g.scanMode = mode;
  // Without a thread nobody else would clear the claim, and later scans and pairings would be
  // refused.
  if (!StartDetached(ScanThread)) {
    g.scanCallback = nullptr;
    InterlockedExchange(&g.busy, 0);
    return kn::kBlBusy;
  }
  return 0;
}

int KN_CDECL BluelinkPair(TransportEventCallback callback, const kn::BluetoothDeviceRecord* device) {
  if (!device) return -1;
  if (InterlockedCompareExchange(&g.busy, 2, 0) != 0) return kn::kBlBusy;
  if (!g.promptEvent) g.promptEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The previous pairing left the event set; without the reset, the new clicker would start before
  // Begin.
  ResetEvent(g.promptEvent);
  g.pairCallback = callback;
  g.pairAddress = kn::RecordAddress(*device);
  g_promptDialog = nullptr;
  // No exception leaves a slot: a failed allocation refuses the pairing.
  std::unique_ptr<ClickerRun> run;
  try {
    run = std::make_unique<ClickerRun>();
    run->pairing = InterlockedIncrement(&g_pairing);
    // Must precede PairThread, or the new prompt could land in the snapshot. Hidden windows are
    // included, since one shown later would otherwise pass for new.
    run->before = TopLevel(kBalloonClass, true);
    for (HWND w : TopLevel(kPromptClass, true)) run->before.push_back(w);
  } catch (...) {
    run.reset();
  }
  if (!run || !g.promptEvent || !StartDetached(PairThread)) {
    g.pairCallback = nullptr;
    InterlockedExchange(&g.busy, 0);
    return kn::kBlBusy;
  }
  // A missing clicker is no failure: the pairing goes on and the prompt stays for the user to
  // answer.
  HANDLE clicker = CreateThread(nullptr, 0, PromptClicker, run.get(), 0, nullptr);
  if (clicker) {
    run.release();
    CloseHandle(clicker);
  }
  return 0;
}

int KN_CDECL BluelinkWatch(TransportEventCallback callback) {
  if (g.busy != 0) return kn::kBlWatchRefused;
  // A repeated call keeps the first callback and only brings the next pass forward.
  if (g.watching) {
    SetEvent(g.wakeEvent);
    return 0;
  }
  g.stop = 0;
  g.watchCallback = callback;
  g.callbackLock = CreateMutexW(nullptr, FALSE, nullptr);
  g.wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g.exitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g.watcher =
      g.callbackLock && g.wakeEvent && g.exitEvent ? CreateThread(nullptr, 0, Watcher, nullptr, 0, nullptr) : nullptr;
  if (!g.watcher) {
    CloseAndClear(g.callbackLock);
    CloseAndClear(g.wakeEvent);
    CloseAndClear(g.exitEvent);
    g.watchCallback = nullptr;
    return kn::kBlWatchRefused;
  }
  g.watching = 1;
  return 0;
}

int KN_CDECL BluelinkStop(void) {
  if (!g.watching) return 0;
  // Set before the wake, so the watcher finds it when the wait returns.
  g.stop = 1;
  SetEvent(g.wakeEvent);
  // The watcher is the one thread that adds ports; once it has ended, the list can only shrink.
  WaitForSingleObject(g.exitEvent, INFINITE);
  CloseAndClear(g.watcher);
  CloseAndClear(g.wakeEvent);
  CloseAndClear(g.exitEvent);
  // One record at a time, so that stopping needs no allocation.
  for (;;) {
    PortRecord* r = nullptr;
    {
      kn::ListGuard lock(&g_ports.list);
      if (!g_ports.list.head) break;
      r = PortAt(g_ports.list.head);
      kn::ListUnlink(g_ports.list.head, &g_ports.list);
    }
    // Copied out now, because ReleasePort deletes the record.
    const uint64_t address = uint64_t(r->addressLow) | (uint64_t(r->addressHigh) << 32);
    ReleasePort(r);
    Guarded([address] { g_core->DisableSerialPortService(address); });
  }
  // Only after the last reader has ended, since readers take this lock for their callbacks.
  CloseAndClear(g.callbackLock);
  g.watchCallback = nullptr;
  g.watching = 0;
  return 0;
}

int KN_CDECL BluelinkSend(int port, const uint8_t* data, int length) {
  if (!g.watching || !data || length <= 0) return 0;
  PortRecord* r = nullptr;
  {
    kn::ListGuard lock(&g_ports.list);
    for (kn::ListNode* n = g_ports.list.head; n && !r; n = n->next)
      if (PortAt(n)->number == port && !PortAt(n)->lost) r = PortAt(n);
    // Counted under the list lock, so the record cannot be unlinked between being found and being
    // counted. The write itself runs outside the lock and does not hold up other ports.
    if (r) InterlockedIncrement(&r->users);
  }
  if (!r) return 0;
  DWORD written = 0;
  const BOOL ok = WriteFile(r->port, data, DWORD(length), &written, nullptr);
  DWORD errors = 0;
  ClearCommError(r->port, &errors, nullptr);
  // The send's last use of the record; from here its owner may free it.
  InterlockedDecrement(&r->users);
  // May be less than length after a partial write; 0 also stands for a failed one.
  return ok ? int(written) : 0;
}

int KN_CDECL BluelinkRemoveDevice(const kn::BluetoothDeviceRecord* device) {
  if (!device) return -1;
  return int(g_core->RemoveDevice(kn::RecordAddress(*device)));
}

int KN_CDECL BluelinkAuthenticate(const uint8_t* address) {
  if (!address) return kn::kBlAuthUnknownDevice;
  // Stays the answer if the call throws, because Guarded swallows the exception before the
  // assignment.
  int result = kn::kBlAuthFailed;
  Guarded([&] { result = g_core->Authenticate(kn::BtAddress(address), g_passkey); });
  return result;
}

int KN_CDECL BluelinkSetAddress(int port, const uint8_t* address) {
  if (!address) return -1;
  kn::ListGuard lock(&g_ports.list);
  for (kn::ListNode* n = g_ports.list.head; n; n = n->next) {
    PortRecord* r = PortAt(n);
    if (r->number != port) continue;
    // An address value of 0x001122334455 is stored as low 0x22334455 and high 0x0011; BluelinkStop
    // joins the halves again.
    r->addressLow = uint32_t(kn::BtAddress(address));
    r->addressHigh = uint16_t(kn::BtAddress(address) >> 32);
    return 0;
  }
  return -1;
}

}  // extern "C"
