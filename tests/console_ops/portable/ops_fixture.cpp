/*
 * Stands in for the protocol plug-in so that console operations can be tested without a device.
 * SetUp empties the recorded builds, installs the fake create, destroy and build functions in the
 * session services and then, unless makeSession is false, makes one offline session. FakeBuild
 * appends each command it accepts, with a copy of its argument bytes, to a process-wide list
 * guarded by a mutex. Take swaps that list out, so a second call returns only what was built in
 * between.
 */
#include "ops_fixture.h"

#include <cstring>

#include "common/bytes.h"
#include "plugins/protocol/commands.h"
#include "plugins/protocol/protocol.h"

namespace kn_ops_test {

std::set<int32_t> OpsTest::refused;

namespace {
std::mutex g_mu;
std::vector<Built> g_built;

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

// Copies the argument at build time, since the caller's buffer may be gone when the test looks. A
// null argument and a command not listed here both give an empty vector.
std::vector<uint8_t> ArgOf(int command, const void* param) {
  if (!param) return {};
  const uint8_t* p = static_cast<const uint8_t*>(param);
  switch (command) {
    case CmdPowerOff:
    case CmdResetUnit:
    case CmdParkingMode:
      return Bytes(p, 1);
    case CmdSetOdometer:
    case CmdSetHourMeter:
    case CmdReadStoredPositions:
      return Bytes(p, 4);
    case CmdReadWaypoints:
    case CmdReadAccessoryIds:
      return Bytes(p, 2);
    case CmdOutputControl:
      return Bytes(p, 8);
    case CmdWriteParameters:
      return Bytes(p, 1436);
    case CmdVerifyPassword:
      return Bytes(p, std::strlen(static_cast<const char*>(param)));
    case CmdWriteWaypoints:
      // The count is read from offset 6 of the argument itself: with 2 waypoints the copy is 8 + 2
      // * 28 = 64 bytes.
      return Bytes(p, 8 + 28 * size_t(kn::Get16(p + 6)));
    case CmdWriteAccessoryIds: {
      auto* r = static_cast<const AccessoryIdsRequest*>(param);
      std::vector<uint8_t> out(2 + 4 * size_t(r->n));
      kn::Put16(out.data(), r->n);
      std::memcpy(out.data() + 2, r->ids, 4 * size_t(r->n));
      return out;
    }
    case CmdSendRs232Data: {
      auto* r = static_cast<const Rs232Request*>(param);
      std::vector<uint8_t> out(2 + size_t(r->length));
      kn::Put16(out.data(), r->length);
      std::memcpy(out.data() + 2, r->data, r->length);
      return out;
    }
    default:
      return {};
  }
}

ProtocolContext* KN_CDECL FakeCreate(ProtocolEventCallback cb, CipherSetKeyFn, CipherTransformFn, CipherTransformFn) {
  auto* c = new ProtocolContext();
  c->callback = cb;
  return c;
}
void KN_CDECL FakeDestroy(ProtocolContext* c) { delete c; }
FrameDescriptor* KN_CDECL FakeBuild(ProtocolContext* c, int command, const void* param) {
  FrameDescriptor& d = c->descriptor;
  d.command = command;
  d.timeout = 0;
  d.length = 0;
  // A refused command comes back with length 0 and isn't recorded, so Take shows accepted builds
  // only.
  if (OpsTest::refused.count(command)) return &d;
  {
    std::lock_guard<std::mutex> g(g_mu);
    g_built.push_back({command, ArgOf(command, param)});
  }
  d.bytes[0] = uint8_t(command);
  d.length = 1;
  return &d;
}
}  // namespace

void OpsTest::SetUp() {
  refused.clear();
  {
    std::lock_guard<std::mutex> g(g_mu);
    g_built.clear();
  }
  kn::ListInit(&sessions);
  sessions.elementSize = int32_t(sizeof(kn::DeviceSession*));
  services = {};
  services.protocol.create = FakeCreate;
  services.protocol.destroy = FakeDestroy;
  services.protocol.build = FakeBuild;
  services.sessionList = &sessions;
  services.currentSession = &current;
  services.curFunc = [] { return kn::g_console.CurFunc; };
  services.notify = [](int32_t, int32_t, const void*, int32_t) {};
  services.broadcast = [] {};
  services.log = [](const char*) {};
  kn::InstallSessionServices(services);
  if (!makeSession) return;
  kn::g_console.CurFunc = kn::LinkOffline;
  kn::CreateSession(nullptr, 0, 0);
  session = kn::AcquireSession(0);
  ASSERT_TRUE(session);
}

void OpsTest::TearDown() {
  // The fixture's reference goes first, so it doesn't outlive the transport and the session list
  // torn down below.
  session = kn::SessionRef();
  kn::CloseTransport(kn::LinkNone);
  kn::ListFree(&sessions);
}

std::vector<Built> OpsTest::Take() {
  std::lock_guard<std::mutex> g(g_mu);
  std::vector<Built> out;
  out.swap(g_built);
  return out;
}

}  // namespace kn_ops_test
