#pragma once
// Assisted-GPS aiding data: the server's reply is checked and kept in a file; a unit that asks
// for aiding in its position report gets it uploaded with the current GPS time patched in.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "legacy/qlp_protocol/frame_writer.h"

namespace kn {

constexpr uint16_t kAidingPort = 46434;
constexpr size_t kAidingReplyRoom = 4096;
constexpr size_t kAidingFileMax = 3072;
// The initial position and time message (8 bytes of frame, 48 of payload) must come first.
constexpr size_t kAidingFileMin = 56;
constexpr double kAidingRefetchMetres = 500000.0;
constexpr uint32_t kAidingWaitMs = 900000;  // refresh every 15 minutes

// GPS time started at 1980-01-06 00:00:00 UTC and has not counted leap seconds since; it is
// ahead of UTC by this many seconds (since the start of 2017).
constexpr int64_t kGpsEpochUnix = 315964800;
constexpr int64_t kGpsLeapSeconds = 18;

constexpr uint16_t kKeyAidingStart = 0x002C, kKeyAidingChunk = 0x002D, kKeyAidingEnd = 0x002E;
constexpr uint8_t kCmdAidingStart = ',', kCmdAidingChunk = '-', kCmdAidingEnd = '.';

enum AidingState : uint8_t {
  kAidingIdle = 0,
  kAidingHeld = 1,
  kAidingRefetch = 3,  // fetch running, unit moved far since it began
  kAidingFetch = 4,
  kAidingStop = 5,
};

// Metres between two positions in degrees, by the units' own flat-earth rule.
double AidingDistance(double lon1, double lat1, double lon2, double lat2);

// True when the report asks for aiding data (block 0x20 starting with '=') with a usable
// position; the position in degrees.
bool ParseAidingRequest(const uint8_t* report, size_t length, double* lat, double* lon);

// The per-report rule on (state, remembered position) for a request at (lat, lon).
struct AidingStep {
  uint8_t state;
  bool remember;  // the new position replaces the remembered one
  bool wake;      // wake the aiding thread
  bool upload;    // upload the stored file now
};
AidingStep AgpsStep(uint8_t state, double rememberedLat, double rememberedLon, double lat, double lon);

// A whole UBX message sequence: sync bytes, class, id, u16 length, payload, 8-bit Fletcher
// checksum, each message whole with nothing after the last, the first the initial position
// and time message, kAidingFileMin to kAidingFileMax bytes in all.
bool CheckAidingFile(const uint8_t* data, size_t size);
void UbxChecksum(const uint8_t* data, size_t size, uint8_t* a, uint8_t* b);

// Writes week, time of week and its accuracy into the first message and mends its checksum.
// unixNow: seconds since 1970 UTC. False when the file is not a valid aiding file.
bool PatchAidingTime(std::vector<uint8_t>* file, int64_t unixNow);

// The request text: "cmd=aid;user=...;pwd=...;lat=%.6f;lon=%.6f;alt=0.0;pacc=300000.00".
std::string BuildAidingRequest(const std::string& account, const std::string& password, double lat, double lon);
// Overwrites a text before it is freed.
void WipeText(std::string* text);

// The server's reply, gathered piece by piece.
class AidingReply {
 public:
  enum Result { kMore, kComplete, kRejected };
  void Reset();
  // kComplete: the body was whole, passed CheckAidingFile and is in body().
  Result Add(const uint8_t* bytes, size_t n);
  const std::vector<uint8_t>& body() const { return body_; }

 private:
  uint8_t buffer_[kAidingReplyRoom + 1] = {};
  size_t count_ = 0;
  std::vector<uint8_t> body_;
};

// The aiding state and the remembered position, under one lock, shared by the receive thread
// (reports) and the aiding thread (fetches).
class AidingControl {
 public:
  struct Position {
    double lat = 0, lon = 0;
  };
  // The per-report rule; the caller wakes the thread and starts the upload as told.
  AidingStep OnRequest(double lat, double lon);
  // What the aiding thread does after its wait: true to fetch, with the position to ask for.
  enum Next { kNothing, kFetchNow, kEnd };
  Next AfterWait(Position* where);
  // A fetch ended. ok: its reply was stored. Returns true when it must be uploaded now;
  // *again: a newer position needs another fetch at once.
  bool FetchEnded(bool ok, bool* again);
  void Stop();                    // close: the thread ends
  void StartLink(bool haveFile);  // a new link: data held when a good file is there, else idle
  uint8_t State() const;
  Position Remembered() const;
  void SetStateForTest(uint8_t s) {
    std::lock_guard<std::mutex> l(mutex_);
    state_ = s;
  }

 private:
  mutable std::mutex mutex_;
  uint8_t state_ = kAidingIdle;
  Position position_;
};

// The upload of the aiding file: ',' {u32 size, u8 0}, '-' {u32 offset, u16 n, data} per
// acknowledged chunk, '.' {u16 CRC}. One at a time.
class AidingUpload {
 public:
  // Reads the file, checks it, patches the time and sends ','. False when an upload is running
  // or the file is missing, too large or not valid.
  bool Start(const std::u16string& file, int64_t unixNow, int32_t kind, LegacyFrameWriter& writer);
  bool StartBytes(std::vector<uint8_t> bytes, int64_t unixNow, int32_t kind, LegacyFrameWriter& writer);
  void OnAckStart(LegacyFrameWriter& writer);
  void OnAckChunk(LegacyFrameWriter& writer);
  void OnAckEnd();
  void Stop();  // NAK or link closed
  bool Running() const;
  uint32_t Sent() const;

 private:
  void SendChunkLocked(LegacyFrameWriter& writer);
  mutable std::mutex mutex_;
  std::vector<uint8_t> file_;
  uint32_t sent_ = 0;
  uint16_t chunk_ = 0;
  uint16_t crc_ = 0;
  int32_t kind_ = 0;
  bool running_ = false;
};

}  // namespace kn
