/*
 * Opens the transport for a link kind and implements the UDP server, TCP server and TCP client
 * ones; other kinds go to the serial code. Socket reads wait in short polls, so a reader sees the
 * shut flag soon after Shutdown sets it. In the two servers a mutex guards the peer state that the
 * reading, accepting and writing calls share, and it is released before blocking calls and before
 * a peer is reported. The TCP server needs AcceptClient to succeed before it can read or write,
 * and the UDP server needs a good frame before it can answer.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <mutex>

#include "legacy/qlp_protocol/win/link_transports.h"

namespace qlp {
namespace {

constexpr int kPollMs = 100;  // socket waits look at the stop flag this often

std::string Dotted(const sockaddr_in& a) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&a.sin_addr);
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

// True when the socket has something to read within the poll time.
bool Readable(SOCKET s) {
  if (s == INVALID_SOCKET) return false;
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval tv{0, kPollMs * 1000};
  // Winsock ignores the first argument. A time-out and an error both count as not readable.
  return select(0, &set, nullptr, nullptr, &tv) == 1;
}

// Resets the caller's variable, so closing twice is harmless and later checks see INVALID_SOCKET.
void CloseSocket(SOCKET& s) {
  if (s != INVALID_SOCKET) closesocket(s);
  s = INVALID_SOCKET;
}

SOCKET BoundSocket(int type, int32_t port) {
  SOCKET s = socket(AF_INET, type, type == SOCK_DGRAM ? IPPROTO_UDP : IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(uint16_t(port));
  // CloseSocket invalidates `s`, so a failed bind is returned as INVALID_SOCKET.
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) CloseSocket(s);
  return s;
}

SOCKET OpenUdpServer(int32_t port) { return BoundSocket(SOCK_DGRAM, port); }

SOCKET OpenTcpServer(int32_t port) {
  SOCKET s = BoundSocket(SOCK_STREAM, port);
  if (s != INVALID_SOCKET && listen(s, SOMAXCONN) != 0) CloseSocket(s);
  return s;
}

SOCKET ConnectTcpClient(int32_t port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  if (s != INVALID_SOCKET && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) CloseSocket(s);
  return s;
}

size_t SendAll(SOCKET s, const uint8_t* bytes, size_t n) {
  size_t sent = 0;
  // send may accept only part of the data, so the loop goes on from what was taken. A result below
  // `n` means the connection failed or there was no socket.
  while (s != INVALID_SOCKET && sent < n) {
    const int r = send(s, reinterpret_cast<const char*>(bytes + sent), int(n - sent), 0);
    if (r <= 0) break;
    sent += size_t(r);
  }
  return sent;
}

class SocketBase : public LinkTransport {
 public:
  void SetPeerSink(PeerSink* sink) override { sink_ = sink; }

 protected:
  void Report(const char* address) {
    // Reads the pointer once, so that the null test and the call use the same sink even if
    // SetPeerSink changes it in between.
    if (PeerSink* s = sink_) s->ReportPeer(address);
  }
  std::mutex m_;
  volatile bool shut_ = false;

 private:
  PeerSink* volatile sink_ = nullptr;
};

// Answers go to the last sender whose datagram held a good frame: a stranger's datagram
// takes neither the address nor the link.
class UdpServer final : public SocketBase {
 public:
  explicit UdpServer(SOCKET s) : socket_(s) {}
  ~UdpServer() override { CloseUdpServer(); }
  int32_t Kind() const override { return LKIND_UDP_SERVER; }

  int Read(uint8_t* buffer, size_t n) override {
    // A time-out, a shutdown and a receive error all return 0; this transport never reports a lost
    // link.
    if (shut_ || !Readable(socket_)) return 0;
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int r =
        recvfrom(socket_, reinterpret_cast<char*>(buffer), int(n), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (r <= 0) return 0;
    std::lock_guard<std::mutex> l(m_);
    // Only a candidate so far: OnGoodFrame makes it the answer address once the content has proved
    // to be a good frame.
    datagramFrom_ = from;
    datagramReported_ = false;
    return r;
  }

  void OnGoodFrame() override {
    std::string address;
    {
      std::lock_guard<std::mutex> l(m_);
      // Several good frames in one datagram report the sender once. The flag starts as true, so a
      // call before the first datagram does nothing.
      if (datagramReported_) return;
      datagramReported_ = true;
      sender_ = datagramFrom_;
      senderSeen_ = true;
      address = Dotted(sender_);
    }
    // Called after the lock is released, because the sink might call back into Write, which takes
    // the same non-recursive mutex.
    Report(address.c_str());
  }

  size_t Write(const uint8_t* bytes, size_t n) override {
    sockaddr_in to;
    {
      std::lock_guard<std::mutex> l(m_);
      // Without a confirmed sender there is no address to answer, so nothing is sent.
      if (!senderSeen_ || shut_) return 0;
      to = sender_;
    }
    const int r =
        sendto(socket_, reinterpret_cast<const char*>(bytes), int(n), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return r > 0 ? size_t(r) : 0;
  }

  void Shutdown() override { shut_ = true; }

 private:
  void CloseUdpServer() { CloseSocket(socket_); }

  SOCKET socket_;
  sockaddr_in datagramFrom_{}, sender_{};
  bool senderSeen_ = false, datagramReported_ = true;
};

// Holds one listening socket and at most one client; a newly accepted client replaces the previous
// one.
class TcpServer final : public SocketBase {
 public:
  TcpServer(SOCKET listening, int32_t port) : listen_(listening), port_(port) {}
  ~TcpServer() override { CloseTcpServer(); }
  int32_t Kind() const override { return LKIND_TCP_SERVER; }

  bool AcceptClient() override { return AcceptTcpClient(); }

  // Accepts until a client comes; ends once the listening socket is gone or on close.
  bool AcceptTcpClient() {
    for (;;) {
      SOCKET l;
      {
        std::lock_guard<std::mutex> g(m_);
        // Copied under the lock on every round, so that a socket replaced or closed by another
        // thread is noticed after one poll.
        l = listen_;
      }
      // Ends on close and on a re-listen, which drops the listening socket.
      if (shut_ || l == INVALID_SOCKET) return false;
      if (!Readable(l)) continue;
      sockaddr_in from{};
      int fromLength = sizeof from;
      SOCKET c = accept(l, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (c == INVALID_SOCKET) continue;
      {
        std::lock_guard<std::mutex> g(m_);
        // Shutdown or CloseServer may have run between the accept and this lock. Storing the
        // client then would leave a connection open after the server was closed.
        if (shut_ || listen_ == INVALID_SOCKET) {
          closesocket(c);
          return false;
        }
        CloseSocket(client_);
        client_ = c;
      }
      Report(Dotted(from).c_str());
      return true;
    }
  }

  // Returns the bytes read, 0 when nothing came or the transport is shut, and -1 when there is no
  // client or its connection has ended.
  int Read(uint8_t* buffer, size_t n) override {
    SOCKET c;
    {
      std::lock_guard<std::mutex> g(m_);
      c = client_;
    }
    if (shut_) return 0;
    if (c == INVALID_SOCKET) return -1;
    if (!Readable(c)) return 0;
    const int r = recv(c, reinterpret_cast<char*>(buffer), int(n), 0);
    if (r > 0) return r;
    std::lock_guard<std::mutex> g(m_);
    // AcceptTcpClient may have put a new client in place during the recv; that one must not be
    // closed for the old one's failure.
    if (client_ == c) CloseSocket(client_);
    return -1;
  }

  size_t Write(const uint8_t* bytes, size_t n) override {
    SOCKET c;
    {
      std::lock_guard<std::mutex> g(m_);
      c = client_;
    }
    return shut_ ? 0 : SendAll(c, bytes, n);
  }

  void CloseServer() override { CloseTcpServer(); }

  bool Relisten() override {
    // The new socket is bound before the old one is dropped, so the port has to be free by now,
    // for instance through CloseServer.
    SOCKET s = OpenTcpServer(port_);
    std::lock_guard<std::mutex> g(m_);
    // After a shutdown the new socket is closed at once. That leaves `listen_` invalid and makes
    // the result false.
    if (shut_) CloseSocket(s);
    CloseSocket(listen_);
    listen_ = s;
    return s != INVALID_SOCKET;
  }

  void Shutdown() override {
    shut_ = true;
    std::lock_guard<std::mutex> g(m_);
    // Ends the traffic so that a blocked recv or send returns, but keeps the handle open until
    // CloseTcpServer.
    if (client_ != INVALID_SOCKET) shutdown(client_, SD_BOTH);
  }

 private:
  void CloseTcpServer() {
    std::lock_guard<std::mutex> g(m_);
    CloseSocket(listen_);
    CloseSocket(client_);
  }

  SOCKET listen_, client_ = INVALID_SOCKET;
  int32_t port_;
};

// Uses no lock because the socket is set in the constructor and closed only in the destructor.
class TcpClient final : public SocketBase {
 public:
  explicit TcpClient(SOCKET s) : socket_(s) {}
  ~TcpClient() override { CloseTcpClient(); }
  int32_t Kind() const override { return LKIND_TCP_CLIENT; }
  int Read(uint8_t* buffer, size_t n) override {
    if (shut_ || !Readable(socket_)) return 0;
    const int r = recv(socket_, reinterpret_cast<char*>(buffer), int(n), 0);
    // A closed or failed connection looks the same to the caller as silence: both give 0.
    if (r <= 0) {
      Sleep(kPollMs);  // a closed connection stays readable
      return 0;
    }
    return r;
  }
  size_t Write(const uint8_t* bytes, size_t n) override { return shut_ ? 0 : SendAll(socket_, bytes, n); }
  void Shutdown() override {
    shut_ = true;
    shutdown(socket_, SD_BOTH);
  }

 private:
  void CloseTcpClient() { CloseSocket(socket_); }

  SOCKET socket_;
};

}  // namespace

std::unique_ptr<LinkTransport> MakeSerialTransport(HANDLE port, int32_t kind, int32_t number, int32_t baud);

std::unique_ptr<LinkTransport> OpenLinkTransport(int32_t kind, int32_t port, int32_t baud, int32_t* error) {
  *error = 0;
  // The socket kinds use the low 16 bits, so 65616 becomes port 80. The serial path below uses the
  // full number.
  const int32_t p = port & 0xFFFF;
  if (kind == LKIND_UDP_SERVER) {
    SOCKET s = OpenUdpServer(p);
    if (s == INVALID_SOCKET) {
      *error = LERR_SOCKET;
      return nullptr;
    }
    return std::unique_ptr<LinkTransport>(new UdpServer(s));
  }
  if (kind == LKIND_TCP_SERVER) {
    SOCKET s = OpenTcpServer(p);
    if (s == INVALID_SOCKET) {
      *error = LERR_SOCKET;
      return nullptr;
    }
    return std::unique_ptr<LinkTransport>(new TcpServer(s, p));
  }
  if (kind == LKIND_TCP_CLIENT) {
    SOCKET s = ConnectTcpClient(p);
    if (s == INVALID_SOCKET) {
      *error = LERR_NOT_OPEN;
      return nullptr;
    }
    return std::unique_ptr<LinkTransport>(new TcpClient(s));
  }
  wchar_t name[32];
  // Reached by every kind not handled above. The "\\.\" prefix is needed to open port numbers
  // above 9.
  std::swprintf(name, 32, L"\\\\.\\COM%d", int(port));
  HANDLE h = OpenSerialWithHandshake(name, kind, baud);
  if (h == INVALID_HANDLE_VALUE) {
    *error = LERR_PORT;
    return nullptr;
  }
  return MakeSerialTransport(h, kind, port, baud);
}

}  // namespace qlp
