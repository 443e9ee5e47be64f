// Configuration exchanges over the real transports under Wine, against the simulated unit
// started here (a TCP client of kind 4, a UDP peer of kind 5):
//
//   bench_qlp_replies_wine.exe [rounds]
//
// For each kind: the round trip of one acknowledged '3' frame (the baseline), a whole-image
// write (command 5 until its end event), the identity read (command 2) and the all-groups
// read (command 36); each figure is the median of `rounds` (default 5), with frames, bytes and
// the ratio of the time to frames x the baseline.
#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "legacy/qlp_protocol/builders.h"
#include "legacy/qlp_protocol/engine.h"
#include "legacy/qlp_protocol/param_write.h"
#include "legacy/qlp_protocol/reply_decoder.h"
#include "legacy/qlp_protocol/win/link_transports.h"
#include "qlp_replies/portable/link_harness.h"
#include "tests/sim/legacy_unit_config.h"
#include "tests/sim/win/legacy_link.h"

using namespace qlp;
using Clock = std::chrono::steady_clock;
using kn_test::Recorder;

namespace {

// Seeded content for the fields from id 4 up, zero elsewhere. The counter n moves on by one per
// filled field and shifts the content: a hex field reached at n = 15 reads "f012...", and a seed
// one higher would start it at '0'. That makes the images of seeds 1 and 2 differ in all filled
// fields.
ConfigImage Image(int seed) {
  ConfigImage im;
  std::memset(im.bytes, 0, sizeof im.bytes);
  int n = seed;
  for (const ImageField& f : kConfigImageFields) {
    if (f.id < 4) continue;
    ++n;
    if (IsTextKind(f.kind)) {
      char16_t text[kMaxFieldChars];
      size_t len = f.kind == FieldKind::kHex ? 32 : FieldChars(f);
      for (size_t i = 0; i < len; ++i)
        text[i] = char16_t(f.kind == FieldKind::kHex ? "0123456789abcdef"[(n + i) % 16] : 'a' + (n + i) % 26);
      WriteFieldText(im.bytes, f, text, len);
    } else {
      for (size_t i = 0; i < f.width; ++i) im.bytes[f.offset + i] = uint8_t(n + i + 1);
    }
  }
  return im;
}

// `prepare` and the clearing of the recorder stay outside the timed span. The middle element is
// taken after sorting: the third of 5 rounds, the upper of the two middle ones for an even count.
// `rounds` must be at least 1, or there is no element to return.
double MedianMs(int rounds, const std::function<void()>& prepare, const std::function<void()>& run) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    prepare();
    Recorder().Clear();
    const auto t0 = Clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// Runs the four measurements on one link and returns 0, or 1 if the transport or the threads can't
// start. The engine works on `lib` and `transport` by reference, so both are declared before it
// and destroyed after it.
int Bench(int32_t kind, int port, int rounds) {
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyConfigUnit config(unit);
  UseSystemCodePage();
  CommandHooks hooks;
  hooks.writeParameters = &WriteParameterImages;
  SetCommandHooks(hooks);
  int32_t error = 0;
  std::unique_ptr<LinkTransport> transport = OpenLinkTransport(kind, port, 0, &error);
  if (!transport) return std::printf("kind %d: open failed (%d)\n", kind, error), 1;
  auto lib = std::make_unique<LinkLibrary>();
  LinkConfig c;
  c.kind = kind;
  c.port = port;
  c.callback = &kn_test::LinkRecorder::Callback;
  c.decoder = &DispatchReply;
  LinkEngine engine(*lib, *transport, c);
  // Done before Start, while no engine thread can be handing replies to the decoder yet.
  ResetReplyState(engine);
  if (!engine.Start()) return std::printf("kind %d: threads failed\n", kind), 1;
  std::unique_ptr<kn_sim::LegacyLink> peer;
  if (kind == LKIND_TCP_SERVER) {
    peer = kn_sim::LegacyLink::TcpClient(&unit, port);
    // Polls for the connection for at most 300 x 10 ms, about 3 seconds.
    for (int i = 0; i < 300 && !engine.ClientConnected(); ++i) Sleep(10);
  } else {
    peer = kn_sim::LegacyLink::Udp(&unit, port);
    // UDP has no connection to poll for, so the unit speaks first, and its packet event shows that
    // the path works before a command is timed.
    unit.SendFrame('(', {});
    Recorder().WaitFor(LEVT_UNIT_PACKET);
  }
  auto command = [&](int32_t n, void* a = nullptr) { DispatchCommand(engine, n, a); };

  const double rtt = MedianMs(
      rounds, [] {},
      [&] {
        command(6);
        Recorder().WaitFor(LEVT_POSITIONS_CLEARED);
      });
  const ConfigImage a = Image(1), b = Image(2);
  ConfigWriteRecord rec{&a, &b};
  const auto payloads = BuildParameterPayloads(a, b, ParameterFrameLimit(kind), kn::Latin1CodePage());
  size_t bytes = 0;
  for (const auto& p : payloads) bytes += p.size() + kMessageHeadSize + 2;
  // The old image is restored in the untimed part, so the figure covers the write alone.
  const double write = MedianMs(
      rounds, [&] { config.SetImage(a); },
      [&] {
        command(5, &rec);
        Recorder().WaitFor(LEVT_CONFIG_WRITTEN);
      });
  const double identity = MedianMs(
      rounds, [] {},
      [&] {
        command(2);
        Recorder().WaitFor(LEVT_IDENTITY_READ);
      });
  const double groups = MedianMs(
      rounds, [] {},
      [&] {
        command(36);
        Recorder().WaitFor(LEVT_ALL_GROUPS_READ);
      });
  std::printf("kind %d: one acknowledged frame %.2f ms\n", kind, rtt);
  // The ratio compares the write with its frames sent one round trip after another: 10 frames in
  // 30 ms with a 2 ms baseline give 30 / (10 x 2) = 1.5.
  std::printf("kind %d: whole-image write %zu frames, %zu message bytes, %.1f ms, %.2f x frames x round trip\n", kind,
              payloads.size(), bytes, write, write / (double(payloads.size()) * rtt));
  std::printf("kind %d: identity read %.2f ms, %.2f x round trip\n", kind, identity, identity / rtt);
  std::printf("kind %d: all-groups read 19 frames %.1f ms, %.2f x frames x round trip\n", kind, groups,
              groups / (19 * rtt));
  engine.Stop();
  // The hooks are set without naming an engine, so they are taken back once the engine has stopped
  // using them.
  SetCommandHooks(CommandHooks{});
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  WSADATA d;
  WSAStartup(MAKEWORD(2, 2), &d);
  // Text that is not a number converts to 0 and is raised to 1 round, which keeps the median
  // defined.
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
  // Spreads concurrent runs over different ports: process id 1234 gives 56400 + 34 x 4 = 56536 for
  // TCP and 56537 for UDP.
  const int port = 56400 + int(GetCurrentProcessId() % 100) * 4;
  int rc = Bench(LKIND_TCP_SERVER, port, rounds);
  // The UDP run takes place even if the TCP run failed; the exit code is 1 if either did.
  rc |= Bench(LKIND_UDP_SERVER, port + 1, rounds);
  return rc;
}
