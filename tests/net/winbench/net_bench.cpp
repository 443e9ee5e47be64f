// Throughput and client capacity of net.dll on loopback, run by hand under Wine:
//   tools/wine-run build/win/tests/net/net_bench.exe [seconds-per-direction] [max-clients]
// 1. Bytes per second through one TCP link, unit to console (what the callback receives)
//    and console to unit (NetSend to a client that drains its socket).
// 2. TCP clients that each send one 32-byte frame a second, added as fast as the server
//    accepts them; for each 10-second window it prints clients, frames sent and delivered
//    and the delivery delay. The server falls behind when a window loses frames or delivers
//    one later than its one-second period.
#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/net/net_rules.h"
#include "plugins/plugin_api.h"
#include "support/paths.h"

namespace {

typedef int(KN_CDECL* NetStartFn)(TransportEventCallback, int, int);
typedef void(KN_CDECL* NetStopFn)();
typedef int(KN_CDECL* NetSendFn)(int, const uint8_t*, int);

NetStartFn g_start;
NetStopFn g_stop;
NetSendFn g_send;

std::atomic<long long> g_bytes{0};
std::atomic<int> g_clients{0};
std::mutex g_mutex;
std::vector<double> g_delays;  // ms, frames delivered in the current window
long long g_delivered = 0;

double NowMs() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

void KN_CDECL OnBytes(int event, int, const uint8_t*, int length) {
  if (event == kn::net::NetEventData) g_bytes += length;
  if (event == kn::net::NetEventClient) ++g_clients;
}

// Frames: 8 bytes of send time (a double, ms), 24 bytes of padding.
constexpr int kFrame = 32;
void KN_CDECL OnFrames(int event, int, const uint8_t* data, int length) {
  if (event == kn::net::NetEventClient) ++g_clients;
  if (event != kn::net::NetEventData) return;
  double now = NowMs();
  std::lock_guard<std::mutex> lock(g_mutex);
  for (int at = 0; at + kFrame <= length; at += kFrame) {
    double sent;
    std::memcpy(&sent, data + at, sizeof sent);
    g_delays.push_back(now - sent);
    ++g_delivered;
  }
}

int StartServer(TransportEventCallback callback) {
  for (int port = 47000; port < 47100; ++port)
    if (g_start(callback, port, 1) == 0) return port;
  return 0;
}

SOCKET Connect(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(u_short(port));
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

void Throughput(int seconds) {
  int port = StartServer(OnBytes);
  SOCKET s = Connect(port);
  while (g_clients == 0) Sleep(10);

  std::atomic<bool> run{true};
  std::thread up([&] {
    std::vector<char> chunk(65536, 'u');
    while (run) send(s, chunk.data(), int(chunk.size()), 0);
  });
  Sleep(1000);
  long long b0 = g_bytes;
  double t0 = NowMs();
  Sleep(DWORD(seconds) * 1000);
  double mbps = double(g_bytes - b0) / ((NowMs() - t0) / 1000.0);
  run = false;
  up.join();
  std::printf("unit to console: %.0f bytes/s (%.1f KiB/s)\n", mbps, mbps / 1024);

  std::atomic<long long> received{0};
  std::thread drain([&] {
    std::vector<char> buf(65536);
    int n;
    while ((n = recv(s, buf.data(), int(buf.size()), 0)) > 0) received += n;
  });
  std::vector<uint8_t> chunk(65536, 'd');
  double t1 = NowMs();
  long long r0 = received;
  while (NowMs() - t1 < seconds * 1000.0) g_send(0, chunk.data(), int(chunk.size()));
  double rate = double(received - r0) / ((NowMs() - t1) / 1000.0);
  std::printf("console to unit: %.0f bytes/s (%.1f MiB/s)\n", rate, rate / 1048576);
  g_stop();
  closesocket(s);
  drain.join();
}

void Capacity(int maxClients) {
  g_clients = 0;
  int port = StartServer(OnFrames);
  std::vector<SOCKET> sockets;
  std::mutex socketsMutex;
  std::atomic<bool> run{true};
  // Connections wait in the backlog; the server takes one a second.
  std::thread connector([&] {
    while (run && int(sockets.size()) < maxClients) {
      if (int(sockets.size()) < g_clients + 2) {
        SOCKET s = Connect(port);
        if (s == INVALID_SOCKET) break;
        std::lock_guard<std::mutex> lock(socketsMutex);
        sockets.push_back(s);
      }
      Sleep(50);
    }
  });
  long long sent = 0;
  std::thread sender([&] {
    // Each accepted client sends once a second, spread over the second in 100 slots.
    uint8_t frame[kFrame] = {};
    for (long long tick = 0; run; ++tick) {
      double slotStart = NowMs();
      int slot = int(tick % 100);
      int accepted = g_clients;
      {
        std::lock_guard<std::mutex> lock(socketsMutex);
        for (int i = slot; i < accepted && i < int(sockets.size()); i += 100) {
          double now = NowMs();
          std::memcpy(frame, &now, sizeof now);
          send(sockets[size_t(i)], reinterpret_cast<const char*>(frame), kFrame, 0);
          ++sent;
        }
      }
      double spent = NowMs() - slotStart;
      if (spent < 10) Sleep(DWORD(10 - spent));
    }
  });
  std::printf("clients  sent  delivered  delay-median-ms  delay-max-ms\n");
  bool behind = false;
  long long lastSent = 0, lastDelivered = 0;
  while (!behind) {
    Sleep(10000);
    std::vector<double> delays;
    long long delivered;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      delays.swap(g_delays);
      delivered = g_delivered;
    }
    long long s = sent;
    std::sort(delays.begin(), delays.end());
    double median = delays.empty() ? 0 : delays[delays.size() / 2];
    double worst = delays.empty() ? 0 : delays.back();
    long long windowSent = s - lastSent, windowDelivered = delivered - lastDelivered;
    std::printf("%7d %5lld %10lld %16.1f %13.1f\n", int(g_clients), windowSent, windowDelivered, median, worst);
    std::fflush(stdout);
    behind = worst > 1000.0 || windowDelivered + 2 * int(g_clients) / 10 < windowSent;
    if (g_clients >= maxClients && !behind) break;
    lastSent = s;
    lastDelivered = delivered;
  }
  std::printf(behind ? "fell behind at %d clients\n" : "held %d clients\n", int(g_clients));
  run = false;
  connector.join();
  sender.join();
  g_stop();
  for (SOCKET s : sockets) closesocket(s);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int seconds = argc > 1 ? _wtoi(argv[1]) : 3;
  int maxClients = argc > 2 ? _wtoi(argv[2]) : 400;
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  HMODULE dll = LoadLibraryW(kn_test::StageFile("net.dll").c_str());
  if (!dll) return 1;
  auto entry = reinterpret_cast<DllMainEntryFn>(GetProcAddress(dll, "Dll_MainEntry"));
  PluginRecord rec{};
  entry(&rec);
  g_start = reinterpret_cast<NetStartFn>(rec.slots[0]);
  g_stop = reinterpret_cast<NetStopFn>(rec.slots[1]);
  g_send = reinterpret_cast<NetSendFn>(rec.slots[2]);
  Throughput(seconds);
  if (maxClients > 0) Capacity(maxClients);
  FreeLibrary(dll);
  WSACleanup();
  return 0;
}
