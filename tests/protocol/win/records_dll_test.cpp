/*
 * Runs the same frames through the protocol plug-in loaded from its DLL and through the protocol
 * code linked into the test, then compares the events. Functions of the DLL are reached through
 * the slot table that LoadPlugin fills in. Both contexts report to the same RecordEvent callback
 * and therefore to one shared Events() list, so each result is copied out before the other side
 * runs. The contexts live across all frames, and state set by an early frame is checked at the
 * end.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "../portable/protocol_fixture.h"
#include "plugins/protocol/records.h"
#include "support/hex.h"
#include "support/paths.h"
#include "support/plugin_dll.h"

using namespace kn_test;

namespace {

// These types must agree with the plug-in's functions in arguments and calling convention: the
// slots are cast to them, and the compiler cannot check the match.
typedef ProtocolContext*(KN_CDECL* CreateFn)(ProtocolEventCallback, CipherSetKeyFn, CipherTransformFn,
                                             CipherTransformFn);
typedef void(KN_CDECL* DestroyFn)(ProtocolContext*);
typedef void(KN_CDECL* FeedFn)(ProtocolContext*, const uint8_t*, int);

// No key is passed to UnitFrame, so the frames are plain and the contexts can be created with null
// cipher functions.
std::vector<uint8_t> Frame(uint8_t header, uint8_t type, const std::string& payload) {
  return UnitFrame(Message(header, type, 0x0000162E, Hex(payload)));
}

// What the loaded plug-in delivers for each frame is what the decoders give in this process,
// byte for byte (the position records' time of decoding aside).
TEST(ProtocolDll, DeliversTheRecordEvents) {
  HMODULE dll = nullptr;
  PluginRecord rec{};
  ASSERT_NO_FATAL_FAILURE(LoadPlugin(StageFile("protocol.dll"), &dll, &rec));
  // The slot count is checked before slots 0, 1 and 3 are used.
  ASSERT_EQ(rec.count, 6u);
  auto create = reinterpret_cast<CreateFn>(rec.slots[0]);
  auto destroy = reinterpret_cast<DestroyFn>(rec.slots[1]);
  auto feed = reinterpret_cast<FeedFn>(rec.slots[3]);

  const struct {
    std::vector<uint8_t> frame;
    // Expected event codes in order of delivery; one frame can give several, as the stored
    // positions do.
    std::vector<int> codes;
  } cases[] = {
      {Frame(0xAC, 0x50, "41 00 00 00 06 56 45 4b 35 33 30 01"), {EvtDeviceInfo}},
      {Frame(0xA0, 0x3C, "05 0a 00 f4 01"), {EvtStoredPositionRange}},
      {Frame(0xA0, 0x3C,
             "06 01 16 00 00 01 29 00 00 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 05 00 "
             "aa bb cc dd ee ff 00 00"),
       {EvtStoredPosition, EvtStoredPosition}},
      {Frame(0xA0, 0x2F,
             "01 02 00 00 00 00 00 01 00 07 00 00 00 03 00 08 00 05 0a 01 00 00 00 00 00 "
             "00 00 00 00 00 00 00 00 00 00"),
       {EvtWaypointBlock}},
      {Frame(0xA0, 0x27, "21 00 00 00 01 00 44 33 22 11"), {EvtAccessoryIds}},
      {Frame(0xA0, 0x55, "20 00 00 00 03 61 62 63 04 03 02 01 09"), {EvtTestIdentity}},
      {Frame(0xA0, 0x55, "21 01 00 00"), {EvtTestGsr}},
      {Frame(0xA0, 0x55, "22 00 00 00"), {EvtTestIo}},
      {Frame(0xA0, 0x55, "23 00 00 00"), {EvtTestRs232}},
      {Frame(0xA0, 0x55, "24 02 00 00"), {EvtTestGps}},
      {Frame(0xA0, 0x55, "26 00 00 00"), {EvtTest433}},
      {Frame(0xA0, 0x55, "27 00 00 00 1f 00"), {EvtTestGprs}},
      {Frame(0xA0, 0x55, "28 00 00 00 fa 00 00 00"), {EvtTestTemperature}},
      {Frame(0xA0, 0x55, "29 00 00 00 e0 2e 00 00"), {EvtTestVoltage}},
      {Frame(0xA0, 0x31,
             "03 05 34 12 00 00 00 00 01 00 00 00 02 00 00 00 00 00 00 80 3c 00 "
             "11 22 33 44 55 66 a3 a9 01 02 03 04 34 12 05 77 23 01 21 00 00 00 00 00 "
             "04 00 de ad be ef"),
       {EvtPositionReport}},
  };
  ProtocolContext* viaDll = create(RecordEvent, nullptr, nullptr, nullptr);
  ProtocolContext* here = ProtocolCreate(RecordEvent, nullptr, nullptr, nullptr);
  for (const auto& k : cases) {
    Events().clear();
    feed(viaDll, k.frame.data(), int(k.frame.size()));
    const std::vector<Event> got = Events();
    Events().clear();
    ProtocolFeed(here, k.frame.data(), int(k.frame.size()));
    const std::vector<Event> want = Events();
    // Stops on a differing number of events, since the loop below indexes got, want and codes
    // together.
    ASSERT_EQ(got.size(), k.codes.size()) << ToHex(k.frame);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].code, k.codes[i]);
      // The callback must receive the pointer that the plug-in's own create returned.
      EXPECT_EQ(got[i].context, viaDll);
      EXPECT_EQ(got[i].length, want[i].length);
      EXPECT_EQ(got[i].isNull, want[i].isNull);
      std::vector<uint8_t> a = got[i].data, b = want[i].data;
      // Two spans of a position record are blanked on both sides: the 8 bytes at ReceivedAt, which
      // depend on when each side decoded, and the 4 at ExtraData. The remaining bytes must still
      // match.
      if (a.size() == kn::pos::Size && b.size() == kn::pos::Size) {
        for (size_t j = kn::pos::ReceivedAt; j < kn::pos::ReceivedAt + 8; ++j) a[j] = b[j] = 0;
        for (size_t j = kn::pos::ExtraData; j < kn::pos::ExtraData + 4; ++j) a[j] = b[j] = 0;
      }
      EXPECT_EQ(ToHex(a), ToHex(b)) << "event " << got[i].code;
    }
  }
  // The capability bytes the device information set live in the plug-in's context.
  EXPECT_EQ(viaDll->capability[0], 1);
  EXPECT_EQ(viaDll->capability[2], 1);
  // Each context goes back to the module that created it, and the DLL is unloaded last because
  // destroy points into it.
  ProtocolDestroy(here);
  destroy(viaDll);
  FreeLibrary(dll);
}

}  // namespace
