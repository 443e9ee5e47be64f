// N simulated units on TCP loopback, each sending live position reports and waiting for the
// acknowledgement of one before it sends the next. The console side is the sessions with the
// real protocol and cipher code, the live log and the run log on disk, behind a TCP server
// that calls back as the network transport does (a reader per client, every callback under
// one lock). Reported: reports per second handled, acknowledgement latency median and p99.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "console/sessions/sessions.h"
#include "plugins/cipher/cipher_slots.h"
#include "plugins/protocol/protocol.h"
#include "tests/sim/sim_unit.h"

namespace {

// The console's TCP server.
class Server {
 public:
  // The transport hook is a plain function pointer without a context, so Send finds the running
  // server here. It returns a reference so that the benchmark can set it before use and clear it
  // afterwards.
  static Server*& Instance() {
    static Server* s = nullptr;
    return s;
  }
  Server() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the system picks a free one, which getsockname then reads back for
    // the units to connect to.
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(listen_, 512);
    // Started last, because the thread uses the listening socket at once.
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~Server() {
    stop_ = true;
    // Wakes the acceptor out of its blocking accept. Once it is joined no further reader can be
    // added, so the list of readers can be walked without a lock.
    shutdown(listen_, SHUT_RDWR);
    close(listen_);
    acceptor_.join();
    {
      std::lock_guard<std::mutex> g(listMu_);
      for (auto& [link, fd] : clients_) shutdown(fd, SHUT_RDWR);
    }
    // The list lock is already released here: a reader may still be inside a callback that calls
    // Send, which needs that lock. The sockets are closed only after the readers end, so no
    // descriptor is reused under one of them.
    for (std::thread& t : readers_) t.join();
    for (auto& [link, fd] : clients_) close(fd);
  }
  int Port() const { return port_; }

  static int Send(int link, const uint8_t* data, int n) {
    Server* s = Instance();
    int fd = -1;
    {
      // The lock covers the lookup only, so a client that is slow to take its data does not hold
      // up sends to the others. An unknown link gives -995.
      std::lock_guard<std::mutex> g(s->listMu_);
      auto it = s->clients_.find(link);
      if (it == s->clients_.end()) return -995;
      fd = it->second;
    }
    // send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a
    // closed peer into an error instead of a signal that would end the process.
    while (n > 0) {
      ssize_t w = send(fd, data, size_t(n), MSG_NOSIGNAL);
      if (w <= 0) break;
      data += w;
      n -= int(w);
    }
    return 0;
  }

 private:
  void Accept() {
    while (!stop_) {
      int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      int on = 1;
      // Without this, small frames could be held back to be merged, and the measured latency would
      // include that wait.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      int link;
      {
        // The client is listed before the console hears of it, since the console may answer from
        // inside the callback.
        std::lock_guard<std::mutex> g(listMu_);
        link = next_++;
        clients_[link] = fd;
      }
      {
        std::lock_guard<std::mutex> cb(callbackMu_);
        kn::OnNetLinkEvent(1, link, reinterpret_cast<const uint8_t*>("127.0.0.1"), 9);
      }
      // The reader starts after the link-up event has returned, so the console never gets data for
      // a link it has not been told about.
      readers_.emplace_back([this, fd, link] {
        uint8_t buf[4096];
        for (;;) {
          ssize_t n = recv(fd, buf, sizeof buf, 0);
          if (n <= 0) return;
          // Taken after recv, so a reader waiting for data does not block the callbacks of the
          // other links.
          std::lock_guard<std::mutex> cb(callbackMu_);
          kn::OnNetLinkEvent(3, link, buf, int(n));
        }
      });
    }
  }

  int listen_ = -1, port_ = 0, next_ = 0;
  std::atomic<bool> stop_{false};
  // listMu_ guards clients_ and callbackMu_ lets one callback run at a time. Send may take listMu_
  // while callbackMu_ is held, so the opposite order would risk a deadlock.
  std::mutex listMu_, callbackMu_;
  std::map<int, int> clients_;
  std::thread acceptor_;
  std::vector<std::thread> readers_;
};

// One unit's end of the link: writes what the unit queues, feeds it what arrives.
class UnitClient {
 public:
  UnitClient(int port, uint32_t deviceId) {
    kn_sim::UnitConfig c;
    c.deviceId = deviceId;
    unit_ = std::make_unique<kn_sim::SimUnit>(c);
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~UnitClient() { close(fd_); }
  kn_sim::SimUnit& Unit() { return *unit_; }
  void Flush() {
    std::vector<uint8_t> out = unit_->Output();
    if (!out.empty()) send(fd_, out.data(), out.size(), MSG_NOSIGNAL);
  }
  // Reads until pred holds; false when the link closed.
  template <typename Pred>
  bool ReadUntil(Pred pred) {
    uint8_t buf[4096];
    // The condition is tested before reading, so a state already reached does not wait for more
    // bytes. Whatever the unit answers to a piece of input is sent before the next read.
    while (!pred()) {
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      unit_->Receive(buf, size_t(n));
      Flush();
    }
    return true;
  }

 private:
  std::unique_ptr<kn_sim::SimUnit> unit_;
  int fd_ = -1;
};

// The console's side of the run: session list, services and a scratch folder. The installed
// services keep a pointer to this object, so it must outlive every thread that can call them.
struct Console {
  kn::LockedList sessions;
  std::mutex mu;
  std::vector<int32_t> opened, identified;
  std::string dir, runLog;

  Console() {
    dir = (std::filesystem::temp_directory_path() / "kn_live_reports_bench").string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/Position");
    runLog = dir + "/run.log";
    kn::ListInit(&sessions);
    sessions.elementSize = int32_t(sizeof(kn::DeviceSession*));
    kn::SessionServices s;
    s.protocol = {ProtocolCreate, ProtocolDestroy, ProtocolBuildCommand, ProtocolFeed,
                  ProtocolSetKey, CipherSetKey,    CipherEncryptEcb,     CipherDecryptEcb};
    s.transport.netSend = Server::Send;
    s.sessionList = &sessions;
    s.curFunc = [] { return int32_t(kn::LinkTcpServer); };
    s.autoLog = [] { return true; };
    s.programFolderAnsi = [this] { return dir + "/"; };
    s.sessionStamp = [] { return std::string("20250101_000000"); };
    // The run log as the console writes it: opened, appended to and closed for every line.
    s.log = [this](const char* line) {
      // Shared by all calls, so lines written from different threads do not mix.
      static std::mutex logMu;
      std::lock_guard<std::mutex> g(logMu);
      if (std::FILE* f = std::fopen(runLog.c_str(), "ab")) {
        std::fprintf(f, "[00:00:00]  - %s\r\n", line);
        std::fclose(f);
      }
    };
    s.notify = [this](int32_t dialog, int32_t code, const void* data, int32_t n) {
      // A notification starts with the link id, so anything shorter cannot be assigned to a unit.
      if (n < 4) return;
      int32_t link;
      std::memcpy(&link, data, 4);
      std::lock_guard<std::mutex> g(mu);
      if (dialog == kn::DlgMain && code == kn::NotifySessionOpened) opened.push_back(link);
      if (dialog == kn::DlgMain && code == kn::NotifyDeviceInfo) identified.push_back(link);
    };
    kn::InstallSessionServices(s);
  }
  ~Console() {
    // Closes the sessions while the list that holds them still exists.
    kn::CloseTransport(kn::LinkNone);
    kn::ListFree(&sessions);
    std::filesystem::remove_all(dir);
  }
  size_t Count(const std::vector<int32_t>& v) {
    std::lock_guard<std::mutex> g(mu);
    return v.size();
  }
};

// Has no time limit, so the condition must come true sooner or later. It is used for the set-up
// only, which keeps its one-millisecond steps out of the measured time.
void WaitFor(const std::function<bool()>& pred) {
  while (!pred()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void BM_LiveReports(benchmark::State& state) {
  const int units = int(state.range(0));
  // Ten and a hundred units both come to 6000 reports in all, a single unit to 3000.
  const int perUnit = units == 1 ? 3000 : (units == 10 ? 600 : 60);
  std::vector<int64_t> latencies;
  double seconds = 0;
  int64_t reports = 0;
  for (auto _ : state) {
    Console console;
    // Declared after the console and so destroyed before it: the server's threads are joined while
    // the services they call are still there.
    Server server;
    Server::Instance() = &server;
    std::vector<std::unique_ptr<UnitClient>> clients;
    for (int i = 0; i < units; ++i) clients.push_back(std::make_unique<UnitClient>(server.Port(), 0x100000u + i));
    WaitFor([&] { return console.Count(console.opened) == size_t(units); });
    // Identity and key of every unit, as the main window asks for them: reports are encrypted.
    {
      std::lock_guard<std::mutex> g(console.mu);
      for (int32_t link : console.opened)
        if (kn::SessionRef s = kn::AcquireSession(link)) kn::QueueCommand(s.get(), CmdReadDeviceInfo, nullptr);
    }
    std::vector<std::thread> identity;
    // Each unit needs its own thread, as ReadUntil blocks on one socket while the console is
    // talking to all of them.
    for (auto& c : clients) identity.emplace_back([&c] { c->ReadUntil([&] { return c->Unit().IdentitySent(); }); });
    for (std::thread& t : identity) t.join();
    // A unit having sent its identity does not mean that the console has handled it, and the key
    // is taken from that data.
    WaitFor([&] { return console.Count(console.identified) == size_t(units); });
    {
      std::lock_guard<std::mutex> g(console.mu);
      for (int32_t link : console.identified)
        if (kn::SessionRef s = kn::AcquireSession(link)) ProtocolSetKey(s->protocolContext, s->deviceInfo + 220);
    }

    // Connecting, identification and keys are done by now, so only the reports are timed.
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> senders;
    for (auto& c : clients) {
      senders.emplace_back([&c, perUnit] {
        for (int k = 1; k <= perUnit; ++k) {
          c->Unit().SendLiveReport(uint16_t(k));
          c->Flush();
          // Keeps one report under way per unit: number k+1 goes out only after k is acknowledged.
          // A closed link ends this unit's sending early.
          if (!c->ReadUntil([&] { return c->Unit().LiveAcked() == size_t(k); })) return;
        }
      });
    }
    for (std::thread& t : senders) t.join();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
    for (auto& c : clients) {
      std::vector<int64_t> l = c->Unit().AckLatencies();
      latencies.insert(latencies.end(), l.begin(), l.end());
      reports += int64_t(c->Unit().LiveAcked());
    }
    clients.clear();
    // Done while Send can still find the server, before the pointer is cleared.
    kn::CloseTransport(kn::LinkNone);
    Server::Instance() = nullptr;
  }
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) {
    // Takes the value at the rounded-down position. With 6000 latencies the p99 is index 5939,
    // from 0.99 times 5999; without any the result is 0.
    return latencies.empty() ? 0.0 : double(latencies[size_t(q * double(latencies.size() - 1))]);
  };
  state.counters["reports_per_s"] = double(reports) / seconds;
  state.counters["ack_median_us"] = at(0.5);
  state.counters["ack_p99_us"] = at(0.99);
  state.counters["reports"] = double(reports);
}

// One iteration per unit count, because the reports add up over iterations while the seconds are
// those of the last one. Manual time makes the benchmark use the measured span, not the whole loop
// with its set-up.
BENCHMARK(BM_LiveReports)->Arg(1)->Arg(10)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
