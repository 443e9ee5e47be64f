#pragma once
// The library's five entry points behind its exports: one link at a time, its engine and
// transport, and the parts that live across links.
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/code_page.h"
#include "legacy/qlp_protocol/engine.h"
#include "legacy/qlp_protocol/lib_parts.h"
#include "legacy/qlp_protocol/link_types.h"
#include "legacy/qlp_protocol/transport.h"

namespace qlp {

// Argument of qlpDll_Open (16 bytes in the 32-bit build).
struct LinkOpenRecord {
  int32_t kind;
  int32_t port;  // COM number, or the TCP/UDP port (low 16 bits)
  int32_t baud;
  LinkEventCallback callback;
};
static_assert(sizeof(void*) != 4 || sizeof(LinkOpenRecord) == 16, "the host's 16-byte open record");

// Opens the transports of the link kinds (the Windows shell's serial ports and sockets).
class TransportFactory {
 public:
  virtual ~TransportFactory() = default;
  // 0, or LERR_PORT (serial kinds), LERR_SOCKET (kinds 4, 5), LERR_NOT_OPEN (kind 7).
  virtual int32_t Open(int32_t kind, int32_t port, int32_t baud, std::unique_ptr<LinkTransport>* out) = 0;
  // The first USB serial port whose unit answers the handshake: 0 and its port, or
  // LERR_NO_UNIT_FOUND.
  virtual int32_t ScanUsb(int32_t baud, int32_t* port, std::unique_ptr<LinkTransport>* out) = 0;
};

class LegacyApi {
 public:
  static LegacyApi& Instance();

  // Set up once when the library loads.
  void SetTransportFactory(TransportFactory* factory) { factory_ = factory; }
  void SetCodePage(const kn::CodePage* codePage);
  void SetTimeScale(double scale) { timeScale_ = scale; }  // tests
  LibraryParts& Parts() { return parts_; }
  LinkLibrary& Library() { return lib_; }

  int32_t Scan(int32_t baud, LinkEventCallback callback);
  int32_t Open(const LinkOpenRecord* record);
  int32_t Close();
  int32_t SendCommand(int32_t command, void* argument);
  int32_t PosFileOperate(uint32_t operation, void* a, void* b);
  bool IsOpen();

 private:
  LegacyApi();
  int32_t StartLink(int32_t kind, int32_t port, int32_t baud, LinkEventCallback callback,
                    std::unique_ptr<LinkTransport> transport);

  std::mutex mutex_;  // the exports run one at a time
  LinkLibrary lib_;
  LibraryParts parts_{lib_};
  TransportFactory* factory_ = nullptr;
  const kn::CodePage* codePage_ = nullptr;
  double timeScale_ = 1.0;
  std::unique_ptr<LinkTransport> transport_;
  std::unique_ptr<LinkEngine> engine_;
};

}  // namespace qlp
