#pragma once
// Vocabulary shared by the legacy link library's parts: link kinds, result and status codes,
// event codes, the records handed to the host, the markers that commands set and replies
// read, and the services the engine offers to the reply decoder and the command builders.
// Layouts assume the 32-bit build where they reach the host.
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define QLP_STDCALL __stdcall
#define QLP_CDECL __cdecl
#else
#define QLP_STDCALL
#define QLP_CDECL
#endif

namespace qlp {

// ---- Link kinds -----------------------------------------------------------------------
enum LinkKind : int32_t {
  LKIND_UART = 1,
  LKIND_COORDINATOR = 2,
  LKIND_USB = 3,
  LKIND_TCP_SERVER = 4,
  LKIND_UDP_SERVER = 5,
  LKIND_PACED_SERIAL = 6,
  LKIND_TCP_CLIENT = 7,
};
// Any other kind is a serial port with the short handshake wait.
inline bool IsSerialKind(int32_t kind) {
  return kind != LKIND_TCP_SERVER && kind != LKIND_UDP_SERVER && kind != LKIND_TCP_CLIENT;
}

// ---- Result codes of the exports and of DispatchCommand ------------------------------------
enum LinkError : int32_t {
  LERR_NULL_ARGUMENT = -1000,  // also: every argument a command refuses (null, too long, past its room)
  LERR_NO_UNIT_FOUND = -999,
  LERR_PORT = -998,
  LERR_SOCKET = -997,
  LERR_ALREADY_OPEN = -996,
  LERR_NOT_OPEN = -995,
  LERR_NO_CLIENT = -994,
  LERR_THREADS = -993,
  LERR_DOWNLOAD_FILE = -991,
  LERR_USB_ONLY = -981,
  LERR_UNKNOWN_COMMAND = -980,
  LERR_WRITE_PENDING = -979,
  LERR_BAD_OPERATION = -975,
  LERR_COPY = -974,
};

// ---- Statuses passed with event 0 --------------------------------------------------------
enum LinkStatus : int32_t {
  LST_CRC = -990,
  LST_UNKNOWN_REPLY = -988,
  LST_SEND_FAILED = -985,
  LST_TIMEOUT = -984,
  LST_NAK_CRC = -983,
  LST_NAK_REFUSED = -982,
  LST_NAK_STATE = -981,
  LST_NAK_A0 = -978,
  LST_NAK_A1 = -977,
  LST_NAK_A2 = -976,
};

// ---- Events --------------------------------------------------------------------------------
enum LinkEvent : int32_t {
  LEVT_STATUS = 0,
  LEVT_UNIT_PACKET = 1,
  LEVT_LINK_PEER = 2,
  LEVT_IDENTITY_READ = 3,
  LEVT_DOWNLOAD_STARTED = 4,
  LEVT_DOWNLOAD_PROGRESS = 5,
  LEVT_DOWNLOAD_DONE = 6,
  LEVT_POSITION_REPORT = 7,
  LEVT_LOG_TOTAL = 8,
  LEVT_LOG_PART = 9,
  LEVT_GPRS_PAUSED = 10,
  LEVT_GPRS_READY = 11,
  LEVT_POWERED_OFF = 12,
  LEVT_RESET_DONE = 13,
  LEVT_CONFIG_WRITTEN = 14,
  LEVT_POSITIONS_CLEARED = 15,
  LEVT_PANIC_OFF = 16,
  LEVT_PASSWORD_SET = 17,
  LEVT_PIN_SET = 18,
  LEVT_SMS_PASSWORD_SET = 19,
  LEVT_WAYPOINTS_READ = 20,
  LEVT_WAYPOINT_ADDED = 21,
  LEVT_WAYPOINT_CHANGED = 22,
  LEVT_WAYPOINT_DELETED = 23,
  LEVT_WAYPOINTS_CLEARED = 24,
  LEVT_WAYPOINT_PRIORITY_SET = 25,
  LEVT_WAYPOINT_GROUP_SET = 26,
  LEVT_ACCESSORY_LIST = 27,
  LEVT_ACCESSORY_QUERY_DONE = 28,
  LEVT_ACCESSORY_IDS_WRITTEN = 29,
  LEVT_ACCESSORY_IDS_READ = 30,
  LEVT_INFO_TARGET_SET = 31,
  LEVT_ACCESSORY_CONFIG_SENT = 32,
  LEVT_ACCESSORY_CONFIG_READ = 33,
  LEVT_DEFAULTS_APPLIED = 34,
  LEVT_OUTPUT_SET = 35,
  LEVT_ACCESSORY_CONFIG_RESULT = 36,
  LEVT_DISARMED_SET = 37,
  LEVT_PARKING_SET = 38,
  LEVT_BUZZER_SET = 39,
  LEVT_DOWNLOAD_CANCELLED = 40,
  LEVT_EVENT_MASK_SET = 41,
  LEVT_USB_HANDSHAKE = 42,
  LEVT_ALL_GROUPS_READ = 43,
  LEVT_COORD_SCAN_IDS = 44,
  LEVT_COORD_CONNECTED = 45,
  LEVT_ALERT_SET = 46,
  LEVT_ICCID_READ = 47,
  LEVT_TEXT_SENT = 48,
  LEVT_STORED_TEXT_SENT = 49,
  LEVT_TEXT_REFUSED = 50,
  LEVT_TEXT_WRITTEN = 51,
  LEVT_TEXT_READ = 52,
  LEVT_COORD_DATA = 53,
  LEVT_GROUP_NAME_WRITTEN = 54,
  LEVT_GROUP_INFO_READ = 55,
  LEVT_GROUP_DELETED = 56,
  LEVT_PASSWORD_ACCEPTED = 57,
  LEVT_PASSWORD_REFUSED = 58,
  LEVT_EXIO_OUTPUT_REFUSED = 59,
  LEVT_EXIO_MASK_STORED = 60,
  LEVT_EXIO_MASK_READ = 61,
  LEVT_EXIO_MASK_REFUSED = 62,
  LEVT_DVR_OK = 63,
  LEVT_DVR_FAILED = 64,
  LEVT_DVR_DATA = 65,
  LEVT_HEARTBEAT = 66,
  LEVT_WAYPOINTS_EX_READ = 67,
  LEVT_WAYPOINTS_EX_WRITTEN = 68,
  LEVT_IGNITION_CALIBRATION = 69,
  LEVT_PANIC_ON = 70,
  LEVT_POSITION_TEXT = 71,
  LEVT_RAW_SENT = 72,
  LEVT_RAW_REFUSED = 73,
  LEVT_SEAL_ON = 74,
  LEVT_SEAL_OFF = 75,
};

// ---- Host-facing types ---------------------------------------------------------------------
// Host callback: (event, data), caller cleans. Data points into the library's records and
// stays valid only until the next event.
typedef void(QLP_CDECL* LinkEventCallback)(int32_t event, const void* data);

// Host cipher functions: in and out are the same buffer, length a multiple of 16.
typedef void(QLP_STDCALL* CipherFn)(const uint8_t* in, uint8_t* out, uint16_t length);
struct CipherFunctions {
  CipherFn encrypt;
  CipherFn decrypt;
};

// The data of the last event that carries data.
// Room for the console's 2000 way points of 68 bytes after their 4-byte head.
constexpr size_t kLinkResultSize = 4 + 2000 * 68;
struct LinkResult {
  uint8_t bytes[kLinkResultSize];
};

// Event 2: the link and its peer's dotted IPv4 address (empty when none).
struct LinkPeerRecord {
  uint32_t kind;
  uint32_t port;
  uint32_t baud;
  char16_t address[64];
};
static_assert(sizeof(LinkPeerRecord) == 140, "peer record layout");
static_assert(offsetof(LinkPeerRecord, baud) == 8, "peer record layout");
static_assert(offsetof(LinkPeerRecord, address) == 12, "peer record layout");

// ---- Response keys -------------------------------------------------------------------------
// (sub-key << 8) | command byte; the sub-key tells apart commands sharing a command byte.
constexpr uint16_t ResponseKey(uint8_t subKey, uint8_t command) { return uint16_t((subKey << 8) | command); }
constexpr uint8_t KeyCommand(uint16_t key) { return uint8_t(key & 0xFF); }
constexpr uint8_t KeySub(uint16_t key) { return uint8_t(key >> 8); }
constexpr uint16_t kNoPendingKey = 0x00FF;

// Command bytes of the frames that the engine itself treats apart.
constexpr uint8_t kCmdAck = 0x02;
constexpr uint8_t kCmdNak = 0x03;
constexpr uint8_t kCmdHeartbeat = 0x88;
constexpr uint8_t kCmdStar = '*';

// ---- Markers ------------------------------------------------------------------------------
// State that commands set and replies read, kept for the life of the library. Written from
// the host thread (commands) and the receive thread (replies), so each is atomic.
struct LinkMarkers {
  // Set by commands.
  std::atomic<uint8_t> encryption{0};              // command 42
  std::atomic<uint8_t> refusePositions{0};         // command 33
  std::atomic<uint8_t> downloadCancel{0};          // command 3 with no argument
  std::atomic<uint8_t> logStop{0};                 // command 4 mode 0
  std::atomic<uint8_t> accessoryGroup{0};          // command 41 type 3 with value 0
  std::atomic<int32_t> dvrStep{0};                 // command 48 kind 5: 1..10 while the steps run, 0 otherwise
  std::atomic<const uint8_t*> dvrRecord{nullptr};  // the host's DVR record (kept by the host until the reply)
  std::atomic<uint8_t> currentGroup{0};            // parameter group being read (0xFE identity, 0xFF after 0x0E)
  std::atomic<uint8_t> sequencePosition{0};        // command 36: index into the group sequence
  std::atomic<bool> groupFromSequence{false};
  std::atomic<int32_t> writesInFlight{0};  // parameter-write frames unanswered
  std::atomic<bool> lastWriteFrame{false};
  // Set by replies.
  std::atomic<bool> defaultsMarker{false};
  std::atomic<uint16_t> waypointCount{0};
  std::atomic<uint16_t> waypointIndex{0};
  std::atomic<uint16_t> waypointsExTotal{0};
  std::atomic<uint16_t> waypointsExNext{0};
  // File type of the download in progress (0 = none); steers the '9' reply time-out.
  std::atomic<uint8_t> downloadFileType{0};
};

// The 19 groups that command 36 reads, in order.
constexpr uint8_t kGroupReadSequence[19] = {0,  2,  15, 3,    4,    5,    6,    0xF0, 8,   10,
                                            11, 12, 13, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6};

// ---- The reply decoder's hook --------------------------------------------------------------
// A received frame after its check: CRC good, decrypted, learned values stored. The payload
// lies at the start of the 1277-byte receive area, zeros after it.
constexpr size_t kReceiveAreaSize = 1277;
struct ReceivedFrame {
  uint8_t header;   // plain header byte
  uint8_t command;  // command byte
  uint32_t deviceId;
  const uint8_t* payload;  // kReceiveAreaSize bytes readable
  uint32_t length;         // payload bytes (frame length - 8)
  uint16_t crc;            // the frame's CRC, which ACK and NAK carry back
};

// What the decoder tells the receive thread. result: 0 report `event` with `data`; a negative
// value: report that status with event 0; 1: nothing. Completion is not a flag here: a reply
// that completes the awaited frame calls LinkServices::ClaimPending, which decides it against
// the time-out under the engine's lock.
struct ReplyOutcome {
  int32_t result = 1;
  int32_t event = 0;
  const void* data = nullptr;
};

// What the engine offers to the reply decoder and to the builders. Every call may be made
// on the receive thread from inside the decoder; none of them waits for the unit.
class LinkServices {
 public:
  virtual int32_t Kind() const = 0;
  // Key of the frame whose reply the send thread awaits; kNoPendingKey when none.
  virtual uint16_t PendingKey() = 0;
  // This reply completes the awaited frame. False when that frame is no longer awaited (it
  // timed out meanwhile, or another reply took it): then the reply must not act as its answer.
  // Call it before acting on the answer; at most once per reply.
  virtual bool ClaimPending() = 0;
  virtual LinkMarkers& Markers() = 0;
  virtual LinkResult& Result() = 0;
  // CRC of the frame just received (ACK, NAK) and of the frame just encoded (download check).
  virtual uint16_t LastReceivedCrc() = 0;
  virtual uint16_t LastEncodedCrc() = 0;
  // One build-encode-enqueue step under the send-queue lock: learned head + command byte +
  // payload, encoded (and encrypted when on), queued with its key and the key's time-out.
  // 0, or LERR_NULL_ARGUMENT when the message cannot be framed (nothing is queued).
  virtual int32_t SendFrame(uint8_t command, const uint8_t* payload, size_t length, uint16_t key) = 0;
  // Bytes already framed (or not framed at all), queued with the key's time-out, wrapped on
  // the coordinator link.
  virtual int32_t SubmitEncoded(const uint8_t* bytes, size_t length, uint16_t key) = 0;
  // Bytes queued as they are, with the time-out given.
  virtual int32_t EnqueueFrame(const uint8_t* bytes, size_t length, uint16_t key, uint32_t timeoutMs) = 0;
  // Writes bytes on the transport at once, outside the queue (the handshake text on demand).
  virtual size_t WriteNow(const uint8_t* bytes, size_t length) = 0;
  // Delivers an event to the host callback (dropped once the link is closing).
  virtual void Deliver(int32_t event, const void* data) = 0;
  // Command 43: the host's cipher functions, for this and later links.
  virtual void SetCipher(const CipherFunctions& functions) { (void)functions; }

 protected:
  ~LinkServices() = default;
};

// The decoder of replies: called on the receive thread for each frame that passed its check
// (ACK, NAK, 0x88 and '*' included). The engine's own minimal decoder answers those four.
typedef void (*ReplyDecoder)(LinkServices& link, const ReceivedFrame& frame, ReplyOutcome& out);

// Status of a NAK reason; a reason outside the table counts as a refusal.
inline int32_t NakReasonStatus(uint8_t reason) {
  switch (reason) {
    case 0x48:
      return LST_NAK_CRC;
    case 0x49:
    case 0x50:
    case 0x51:
      return LST_NAK_REFUSED;
    case 0x52:
    case 0x53:
    case 0x54:
    case 0x55:
      return LST_NAK_STATE;
    case 0xA0:
      return LST_NAK_A0;
    case 0xA1:
      return LST_NAK_A1;
    case 0xA2:
      return LST_NAK_A2;
    default:
      return LST_NAK_REFUSED;
  }
}

}  // namespace qlp
