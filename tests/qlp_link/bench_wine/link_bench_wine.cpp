// Throughput and latency of the legacy link engine over a real transport under Wine.
//
//   bench_qlp_link_wine.exe [kind] [port] [baud] [encrypt 0|1] [unit: self|none|<pty path>] [frames] [recover]
//
// Workload: for messages of 20, 400 and 1200 bytes (head included), `frames` (default 200)
// frames of command byte '4' awaiting an ACK, first one at a time (submit, wait for its
// completion: latency median and p99), then all queued at once (frames/s). The unit ACKs at
// once: the simulated unit started here ("self": a TCP client for kind 4, a TCP server for
// kind 7, a UDP peer for kind 5; for serial kinds the unit's end of a pty by its path), or a
// peer started elsewhere ("none"). Printed beside each figure: the stop-and-wait bound of the
// link (framed bits of frame and ACK at the baud for serial kinds, 10 bits a byte), and the
// host's call times (DispatchCommand) while the engine writes. With "recover" on kind 4 and
// a unit started here, the unit then stops answering and drops its connection: the frame's
// rewrite fails, the server listens again (waits on a 0.2 time scale) and the unit comes back,
// while the host's calls are timed all along.
#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "legacy/qlp_protocol/builders.h"
#include "legacy/qlp_protocol/engine.h"
#include "legacy/qlp_protocol/win/link_transports.h"
#include "plugins/cipher/aes128.h"
#include "tests/sim/win/legacy_link.h"

using Clock = std::chrono::steady_clock;
using namespace qlp;

namespace {

std::mutex g_m;
std::condition_variable g_cv;
int g_completed = 0;

void QLP_CDECL OnEvent(int32_t event, const void*) {
  if (event != LEVT_POWERED_OFF) return;
  std::lock_guard<std::mutex> l(g_m);
  ++g_completed;
  g_cv.notify_all();
}

// Completion of the benchmark's frames as an event, so its time is seen where the host sees it.
void Decoder(LinkServices& link, const ReceivedFrame& frame, ReplyOutcome& out) {
  if (frame.command == kCmdAck && link.ClaimPending()) {
    out.result = 0;
    out.event = LEVT_POWERED_OFF;
    return;
  }
  BasicReplyDecoder(link, frame, out);
}

const kn::Aes128& Cipher() {
  static const kn::Aes128 aes = [] {
    kn::Aes128 a;
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    a.SetKey(key);
    return a;
  }();
  return aes;
}
void QLP_STDCALL Encrypt(const uint8_t* in, uint8_t* out, uint16_t n) {
  for (uint16_t i = 0; i + 16 <= n; i = uint16_t(i + 16)) {
    uint8_t b[16];
    std::memcpy(b, in + i, 16);
    Cipher().EncryptBlock(b, out + i);
  }
}
void QLP_STDCALL Decrypt(const uint8_t* in, uint8_t* out, uint16_t n) {
  for (uint16_t i = 0; i + 16 <= n; i = uint16_t(i + 16)) {
    uint8_t b[16];
    std::memcpy(b, in + i, 16);
    Cipher().DecryptBlock(b, out + i);
  }
}

bool WaitCompleted(int n, int ms) {
  std::unique_lock<std::mutex> l(g_m);
  return g_cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return g_completed >= n; });
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int32_t kind = argc > 1 ? _wtoi(argv[1]) : LKIND_TCP_CLIENT;
  const int32_t port = argc > 2 ? _wtoi(argv[2]) : 47900;
  const int32_t baud = argc > 3 ? _wtoi(argv[3]) : 115200;
  const bool encrypt = argc > 4 && _wtoi(argv[4]) != 0;
  const std::wstring unitArg = argc > 5 ? argv[5] : L"self";
  const int frames = argc > 6 ? _wtoi(argv[6]) : 200;
  const bool recover = argc > 7 && std::wstring(argv[7]) == L"recover" && kind == LKIND_TCP_SERVER;
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);

  kn_sim::LegacyUnitConfig unitConfig;
  unitConfig.encrypt = encrypt;
  kn_sim::LegacyUnit unit(unitConfig);
  std::unique_ptr<kn_sim::LegacyLink> peer;
  const bool self = unitArg == L"self";
  if (kind == LKIND_TCP_CLIENT && self) peer = kn_sim::LegacyLink::TcpServer(&unit, port);
  if (IsSerialKind(kind) && unitArg != L"none") {
    const std::string path(unitArg.begin(), unitArg.end());
    peer = kn_sim::LegacyLink::Serial(&unit, path);
  }

  auto lib = std::make_unique<LinkLibrary>();
  if (encrypt) {
    const uint8_t on = 1;
    const CipherFunctions f{&Encrypt, &Decrypt};
    DispatchLibraryCommand(*lib, 42, &on);
    DispatchLibraryCommand(*lib, 43, &f);
  }
  int32_t error = 0;
  std::unique_ptr<LinkTransport> transport = OpenLinkTransport(kind, port, baud, &error);
  if (!transport) {
    std::printf("open kind %d port %d: %d\n", kind, port, error);
    return 1;
  }
  LinkConfig config;
  config.kind = kind;
  config.port = port;
  config.baud = baud;
  config.callback = &OnEvent;
  config.decoder = &Decoder;
  if (recover) config.timeScale = 0.2;
  LinkEngine engine(*lib, *transport, config);
  if (!engine.Start()) return 2;
  if (kind == LKIND_TCP_SERVER && self) peer = kn_sim::LegacyLink::TcpClient(&unit, port);
  if (kind == LKIND_UDP_SERVER && self) {
    peer = kn_sim::LegacyLink::Udp(&unit, port);
    unit.SendFrame(0x88, {});  // the first datagram makes the unit the server's peer
  }
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (kind == LKIND_TCP_SERVER && !engine.ClientConnected() && Clock::now() < deadline) Sleep(10);
  Sleep(300);

  std::printf("kind %d port %d baud %d encrypt %d frames %d\n", kind, port, baud, encrypt, frames);
  std::printf("%6s %10s %10s %10s %12s %12s %12s\n", "bytes", "median_ms", "p99_ms", "frames/s", "bound_fr/s",
              "call_max_us", "call_p99_us");
  for (int message : {20, 400, 1200}) {
    std::vector<uint8_t> payload(size_t(message - 6), 0x5A);
    std::vector<double> latency;
    g_completed = 0;
    bool ok = true;
    for (int i = 0; i < frames && ok; ++i) {
      const auto t0 = Clock::now();
      engine.SendFrame('4', payload.data(), payload.size(), 0x0034);
      ok = WaitCompleted(i + 1, 5000);
      latency.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // All at once: the host's calls are timed while the engine writes.
    g_completed = 0;
    std::vector<double> calls;
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
      const auto c0 = Clock::now();
      engine.SendFrame('4', payload.data(), payload.size(), 0x0034);
      calls.push_back(std::chrono::duration<double, std::micro>(Clock::now() - c0).count());
    }
    ok = ok && WaitCompleted(frames, 60000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Framed size: escapes aside, message + CRC + 2; the ACK is 10 bytes framed.
    const double bits = (double(message + (encrypt ? 15 : 0)) + 4 + 12) * 10.0;
    const double bound = IsSerialKind(kind) ? double(baud) / bits : 0;
    std::printf("%6d %10.2f %10.2f %10.1f %12.1f %12.1f %12.1f%s\n", message, Percentile(latency, 0.5),
                Percentile(latency, 0.99), double(frames) / seconds, bound,
                *std::max_element(calls.begin(), calls.end()), Percentile(calls, 0.99), ok ? "" : "  (incomplete)");
  }
  if (recover && self) {
    kn_sim::Answer silent;
    silent.kind = kn_sim::Answer::Silent;
    unit.SetAnswer('4', silent);
    const uint8_t arg = 0;
    DispatchCommand(engine, 8, const_cast<uint8_t*>(&arg));
    Sleep(200);
    peer.reset();  // lost; the rewrite after the time-out fails and the server listens again
    std::vector<double> calls;
    const auto until = Clock::now() + std::chrono::milliseconds(4000);
    while (Clock::now() < until) {
      const auto c0 = Clock::now();
      DispatchCommand(engine, 9, const_cast<uint8_t*>(&arg));
      calls.push_back(std::chrono::duration<double, std::micro>(Clock::now() - c0).count());
      Sleep(10);
    }
    kn_sim::LegacyUnit back(unitConfig);
    peer = kn_sim::LegacyLink::TcpClient(&back, port, 5000);
    const auto t0 = Clock::now();
    while (back.Count('5') < calls.size() && Clock::now() - t0 < std::chrono::seconds(30)) Sleep(20);
    std::printf("recovery: %zu calls during re-listen, call max %.1f us p99 %.1f us, %zu of them written after\n",
                calls.size(), *std::max_element(calls.begin(), calls.end()), Percentile(calls, 0.99), back.Count('5'));
  }
  engine.Stop();
  peer.reset();
  return 0;
}
