#pragma once
// A legacy unit behind an in-memory transport, for the library's entry points in both trees:
// it answers download and aiding-upload frames with ACKs (or a NAK when told), keeps what it
// received, and sends reports and log parts when the test asks.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "legacy/qlp_protocol/api.h"
#include "legacy/qlp_protocol/lib_parts.h"
#include "legacy/qlp_protocol/transport.h"

namespace qlp_test {

class FakeUnit {
 public:
  // From the library: frames are taken apart and answered.
  void FromLibrary(const uint8_t* bytes, size_t n);
  // To the library: the next bytes its transport reads.
  size_t ToLibrary(uint8_t* buffer, size_t n, int waitMs);
  void Send(uint8_t command, const std::vector<uint8_t>& payload);
  void Wake();

  std::mutex mutex;
  std::condition_variable cv;
  // What the unit received.
  std::map<uint32_t, std::vector<uint8_t>> chunks;  // by unit address
  std::vector<uint8_t> downloadStart, downloadEnd;
  std::vector<uint8_t> aidingStart, aidingEnd, aidingBytes;
  int aidingUploads = 0;
  std::vector<uint8_t> commands;  // command byte of every frame received, ACKs included
  // Behaviour.
  uint8_t nakCommand = 0;  // NAK frames of this command byte (reason 0x52)
  bool silent = false;     // answer nothing
  int logParts = 0;        // '<' [0] gets this count; each '<' [2] one part
  std::vector<std::vector<uint8_t>> logData;

 private:
  void Handle(const std::vector<uint8_t>& m);
  std::vector<uint8_t> rx_;
  bool inFrame_ = false, escape_ = false;
  std::deque<uint8_t> out_;
  int partsSent_ = 0;
  bool shutdown_ = false;
  friend class FakeTransport;
  friend class FakeFactory;
};

class FakeTransport final : public qlp::LinkTransport {
 public:
  FakeTransport(FakeUnit& unit, int32_t kind) : unit_(unit), kind_(kind) {}
  int32_t Kind() const override { return kind_; }
  int Read(uint8_t* buffer, size_t n) override { return int(unit_.ToLibrary(buffer, n, 20)); }
  size_t Write(const uint8_t* bytes, size_t n) override {
    unit_.FromLibrary(bytes, n);
    return n;
  }
  void Shutdown() override;

 private:
  FakeUnit& unit_;
  int32_t kind_;
};

class FakeFactory final : public qlp::TransportFactory {
 public:
  explicit FakeFactory(FakeUnit& unit) : unit_(unit) {}
  int32_t Open(int32_t kind, int32_t port, int32_t baud, std::unique_ptr<qlp::LinkTransport>* out) override;
  int32_t ScanUsb(int32_t baud, int32_t* port, std::unique_ptr<qlp::LinkTransport>* out) override;
  int32_t refuse = 0;  // result of the next opens
 private:
  FakeUnit& unit_;
};

// An aiding server in memory: checks the request and serves a reply in pieces, or stalls
// until aborted, or cuts the reply short.
class FakeAidingServer final : public qlp::AidingConnection {
 public:
  bool Connect(const std::string& host, uint16_t port) override;
  bool Send(const uint8_t* bytes, size_t n) override;
  int Receive(uint8_t* buffer, size_t n) override;
  void Close() override {}
  void Abort() override;
  void Reset() override;

  std::mutex mutex;
  std::condition_variable cv;
  std::string reply;    // served after the request
  bool stall = false;   // receive blocks until aborted or released
  bool refuse = false;  // connect fails
  size_t cutAt = std::string::npos;
  std::vector<std::string> requests;
  std::string host;
  uint16_t port = 0;
  int connects = 0;
  int inReceive = 0;
  bool aborted = false;

 private:
  size_t served_ = 0;
};

// UBX messages: an initial position and time message and `extra` ephemeris messages.
std::vector<uint8_t> AidingBody(int extra = 2);
std::string AidingReplyText(const std::vector<uint8_t>& body);

}  // namespace qlp_test
