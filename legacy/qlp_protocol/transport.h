#pragma once
// What the link engine needs of a transport, whatever its kind; the Windows serial ports
// and sockets implement it in win/, tests put a simulated unit behind it.
#include <cstddef>
#include <cstdint>

#include "common/serial_comm.h"

namespace qlp {

// Written to the unit on open and expected back; also sent on demand (command 34) and
// recognised on USB links. The library has no settings file, so it is fixed here.
constexpr char kHandshakeText[] = "VEK_CFG_H";
constexpr size_t kHandshakeLength = 9;
// Written by the keep-alive thread on UART links.
constexpr char kKeepAliveText[] = "VEK_CFG_K";
constexpr size_t kKeepAliveLength = 9;
static_assert(sizeof kHandshakeText == kHandshakeLength + 1 && sizeof kKeepAliveText == kKeepAliveLength + 1);

constexpr size_t kReadBufferSize = 2048;

// True when `n` bytes contain the handshake text.
bool ContainsHandshake(const uint8_t* bytes, size_t n);

// The COM number a scan tries for a value of the serial-port map: USB serial ports only
// (their device name holds "\Device\USBSER" and their data "COM"); 0 for every other value.
int32_t UsbScanPort(const kn::SerialCommValue& value);

// Where a transport reports its peer: the dotted IPv4 address, or null when there is none.
class PeerSink {
 public:
  virtual void ReportPeer(const char* address) = 0;

 protected:
  ~PeerSink() = default;
};

class LinkTransport {
 public:
  virtual ~LinkTransport() = default;
  virtual int32_t Kind() const = 0;
  virtual void SetPeerSink(PeerSink* sink) { (void)sink; }
  // Receive thread: up to n bytes; 0 on silence or a read error; -1 when a TCP server's
  // client went away. Returns within about a second, and at once after Shutdown.
  virtual int Read(uint8_t* buffer, size_t n) = 0;
  // Send, keep-alive and host threads: bytes written (fewer on failure).
  virtual size_t Write(const uint8_t* bytes, size_t n) = 0;
  // A frame of the last read passed its check (a UDP server adopts its sender only then).
  virtual void OnGoodFrame() {}
  // TCP server: waits for the next client; false when the listening socket is gone or the
  // transport shuts down.
  virtual bool AcceptClient() { return true; }
  // TCP server re-listen: CloseServer drops the listening and client sockets, so the reads
  // and accepts blocked on them end; Relisten opens the same port again.
  virtual void CloseServer() {}
  virtual bool Relisten() { return false; }
  // UART: closes the port and opens it again with the handshake.
  virtual bool Reopen() { return false; }
  // Ends blocking reads, writes and accepts for good; the handles go with the object.
  virtual void Shutdown() = 0;
};

}  // namespace qlp
