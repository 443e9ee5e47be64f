#pragma once
// Device sessions: one per linked unit, with its protocol context, send queue, sender thread
// and the data the dialogs read. Transports are bound by link type; what a transport
// receives is fed to the session's protocol context, what a dialog queues is written by the
// session's sender thread one frame at a time.
//
// Lifetime: a session is counted. SessionList holds one reference; every lookup
// (AcquireSession, FeedSession, the event routing) holds one while it works. DropSession and
// CloseTransport take a session out of the list and stop its sender; the memory, the protocol
// context and the position records go with the last reference. Notifications name sessions by
// link id, never by pointer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/locked_list.h"
#include "common/waypoint.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/sessions/position_fields.h"
#include "console/sessions/session_sync.h"
#include "plugins/plugin_api.h"
#include "plugins/protocol/commands.h"
#include "plugins/protocol/parameter_image.h"
#include "plugins/protocol/protocol.h"
#include "plugins/protocol/records.h"

namespace kn {

// Dialog ids that receive them.
enum : int32_t {
  DlgMain = 102,
  DlgPositionList = 132,
  DlgConfig = 133,
  DlgFirmware = 136,
  DlgProgress = 139,
  DlgPassword = 146,
  DlgFieldTest = 153,
  DlgBluetoothScan = 160,
  DlgPositionView = 165,
  DlgCanFile = 168,
};

constexpr int kDeviceInfoBytes = int(sizeof(DeviceInfo));
constexpr int kParameterImageBytes = kParameterImageSize;
constexpr int kMaxAccessoryIds = 5000;
constexpr int kQueuedFrameHead = 14;  // command, length, time-out, CRC

// Element of a session's `positions`: the record as stored in a log, and the extra block
// that the entry owns (a heap copy, new[]; null when the record has none). The record's own
// bytes 140-143 stay zero in memory.
struct PositionEntry {
  uint8_t record[kPositionRecordSize];
  uint8_t* extra;
};
inline uint16_t ExtraLength(const PositionEntry& e) { return uint16_t(e.record[138] | (e.record[139] << 8)); }

struct DeviceSession {
  int32_t linkId = 0;
  int32_t portNumber = 0;
  char16_t peerName[64] = {};
  std::thread senderThread;
  ManualEvent queueEvent;
  PendingReply reply;  // the frame in flight and the wait for its answer
  std::atomic<uint8_t> stopFlag{0};
  LockedList sendQueue;  // QueuedFrame entries, oldest first
  uint8_t refuseReports = 0;
  std::recursive_mutex buildLock;
  ProtocolContext* protocolContext = nullptr;
  uint8_t verified = 0;
  alignas(4) uint8_t deviceInfo[kDeviceInfoBytes] = {};
  alignas(4) uint8_t imageRead[kParameterImageBytes] = {};
  alignas(4) uint8_t imageEdit[kParameterImageBytes] = {};
  uint8_t imageValid = 0;
  char offlineCfgPath[260] = {};
  LockedList positions;  // PositionEntry
  int32_t columnCount = 0;
  uint8_t columnIds[256] = {};
  PositionFilterSet filters;  // filterCount and filters[32]
  uint16_t downloadFirst = 0, downloadLast = 0;
  int32_t downloadCount = 0;
  int32_t downloadTarget = 0;
  char16_t downloadLogPath[260] = {};
  char logPath[260] = {};
  int32_t rs232Sequence = 0, rs232Length = 0;
  uint8_t rs232Data[1024] = {};
  int32_t rs232SendLength = 0;
  uint8_t rs232SendData[1024] = {};
  uint16_t lastLoggedSequence = 0;
  uint8_t loggedAny = 0;
  int32_t waypointEditorState = 0;
  uint8_t waypointModified = 0;
  int32_t waypointTotal = 0, waypointHeader2 = 0, waypointCount = 0, waypointSent = 0, waypointChunk = 0;
  WaypointRecord waypoints[kMaxWaypoints] = {};
  int32_t accessoryDone = 0, accessorySent = 0, accessoryCount = 0;
  uint32_t accessoryIds[kMaxAccessoryIds] = {};
  uint32_t odometerValue = 0, hourMeterValue = 0;
  uint8_t outputNumber = 0, outputRepeat = 0, outputState = 0;
  uint16_t outputValueA = 0, outputValueB = 0;

  // Lifetime and identity of this layer.
  std::atomic<int32_t> refs{1};
  uint32_t serial = 0;  // counts sessions made in this process
  // Run-log filter of received bytes: where the frame being received stands, and whether it
  // carries a secret (reader thread only).
  uint8_t rxFramePos = 0;
  uint8_t rxEscape = 0;
  uint8_t rxSecret = 0;
};

// What the sessions need from the rest of the console and from the plug-ins. The Windows
// program fills it from the plug-in host, the console state and the run log; tests fill it
// with their own.
struct TransportTable {
  int(KN_CDECL* uartStart)(int mode, int baud, TransportEventCallback) = nullptr;
  void(KN_CDECL* uartStop)() = nullptr;
  int(KN_CDECL* uartSend)(int port, const uint8_t* data, int n) = nullptr;
  int(KN_CDECL* bluelinkWatch)(TransportEventCallback) = nullptr;
  void(KN_CDECL* bluelinkStop)() = nullptr;
  int(KN_CDECL* bluelinkSend)(int port, const uint8_t* data, int n) = nullptr;
  int(KN_CDECL* netStart)(TransportEventCallback, int port, int mode) = nullptr;
  void(KN_CDECL* netStop)() = nullptr;
  int(KN_CDECL* netSend)(int client, const uint8_t* data, int n) = nullptr;
  int(KN_CDECL* netCloseClient)(int client) = nullptr;
};

struct ProtocolTable {
  ProtocolContext*(KN_CDECL* create)(ProtocolEventCallback, CipherSetKeyFn, CipherTransformFn,
                                     CipherTransformFn) = nullptr;
  void(KN_CDECL* destroy)(ProtocolContext*) = nullptr;
  FrameDescriptor*(KN_CDECL* build)(ProtocolContext*, int command, const void* param) = nullptr;
  void(KN_CDECL* feed)(ProtocolContext*, const uint8_t* data, int n) = nullptr;
  void(KN_CDECL* setKey)(ProtocolContext*, const uint8_t* key) = nullptr;
  CipherSetKeyFn cipherSetKey = nullptr;
  CipherTransformFn cipherEncrypt = nullptr;
  CipherTransformFn cipherDecrypt = nullptr;
};

struct SessionServices {
  ProtocolTable protocol;
  TransportTable transport;
  LockedList* sessionList = nullptr;         // element: DeviceSession*
  DeviceSession** currentSession = nullptr;  // cleared when its session goes
  std::function<int32_t()> curFunc;
  std::function<int32_t()> uartSpeed;  // UartSpeed
  std::function<int32_t()> svrPort;    // SvrPort
  std::function<bool()> autoLog;       // live reports are logged
  // Default columns of a new session (ListItemCnt, ListItems).
  std::function<int32_t()> listItemCount;
  std::function<const uint8_t*()> listItems;
  // ProgramFolder in the ANSI code page (trailing separator) and SessionStamp.
  std::function<std::string()> programFolderAnsi;
  std::function<std::string()> sessionStamp;
  // Wide text to the ANSI code page (at most 260 characters).
  std::function<std::string(const char16_t*)> toAnsi;
  std::function<void(int32_t dialogId, int32_t code, const void* data, int32_t n)> notify;
  std::function<void()> broadcast;  // NotifyLinkGone to every dialog
  std::function<void(const char* line)> log;
  std::function<void(int type, const void* data)> benchFeed;
  // Seconds since 2000-01-01 00:00 local time, now.
  std::function<uint32_t()> deviceTimeNow;
};

// Installs the services for every later call (start-up, before any transport is opened).
void InstallSessionServices(const SessionServices& services);
const SessionServices& Services();

// A counted reference to a session.
class SessionRef {
 public:
  SessionRef() = default;
  explicit SessionRef(DeviceSession* s) : s_(s) {}  // takes over one reference
  SessionRef(const SessionRef&) = delete;
  SessionRef& operator=(const SessionRef&) = delete;
  SessionRef(SessionRef&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
  SessionRef& operator=(SessionRef&& o) noexcept;
  ~SessionRef();
  DeviceSession* get() const { return s_; }
  DeviceSession* operator->() const { return s_; }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  DeviceSession* s_ = nullptr;
};

// The first session in SessionList with this link id, or none.
SessionRef AcquireSession(int32_t linkId);
// The session owning a protocol context, or none.
SessionRef AcquireSessionByContext(const ProtocolContext* context);
// A further reference to a session that is still in SessionList, or none when it left.
SessionRef AcquireListed(const DeviceSession* session);
void RetainSession(DeviceSession* s);
void ReleaseSession(DeviceSession* s);

int OpenTransport(int32_t linkType);
void CloseTransport(int32_t linkType);
int SendFrame(const uint8_t* bytes, int32_t linkId, int32_t n);
// Makes a session and enters it in SessionList; posts NotifySessionOpened with the link id.
void CreateSession(const char16_t* peerName, int32_t linkId, int32_t portNumber);
// Stops the sender and gives up the list's reference (the session must be out of the list).
void DestroySession(DeviceSession* session);
void DropSession(int32_t linkId);
void FeedSession(int32_t linkId, const uint8_t* bytes, int32_t n);
bool QueueCommand(DeviceSession* session, int32_t command, const void* argument);
bool FindSessionByAddress(const uint8_t* address);
int32_t CopySessionRecords(DeviceSession* session);

// Transport callbacks.
void KN_CDECL OnSerialLinkEvent(int event, int link, const uint8_t* data, int n);
void KN_CDECL OnBluetoothLinkEvent(int event, int link, const uint8_t* data, int n);
void KN_CDECL OnNetLinkEvent(int event, int link, const uint8_t* data, int n);

// Formatted line into the run log.
void LogFormat(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// "%02x " items of the first n bytes, cut to what one log line can hold.
std::string HexItems(const uint8_t* bytes, int32_t n);

// Frees every entry's extra block and empties `positions`.
void ClearPositionList(DeviceSession* session);
// Appends a copy of a record (and a fresh copy of its extra block) to `positions`; returns
// the index of the new entry or -1.
int32_t AppendPositionEntry(DeviceSession* session, const uint8_t* record, const uint8_t* extra);

// Reads a session's `positions` one entry at a time. The list lock is held only while it
// steps to the next entry and copies it out, so that the caller may write files or take
// other locks between entries.
class PositionCursor {
 public:
  explicit PositionCursor(DeviceSession* session) : session_(session), record_(kPositionRecordSize) {}
  // Copies out the next entry; false at the end of the list (and on every call after).
  bool Next();
  const uint8_t* record() const { return record_.data(); }
  // The entry's extra block, or null when it has none.
  const uint8_t* extra() const { return extra_.empty() ? nullptr : extra_.data(); }

 private:
  DeviceSession* session_;
  std::vector<uint8_t> record_;
  std::vector<uint8_t> extra_;
  ListNode* at_ = nullptr;
  bool end_ = false;
};

}  // namespace kn
