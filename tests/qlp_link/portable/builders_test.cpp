/*
 * Checks byte for byte what host commands and direct builder calls put on the engine's queue,
 * along with the record packing, text folding and reply time-outs behind those frames. A Link
 * holds a library and an idle engine, so a frame stays queued until Drain unframes it into a Sent,
 * which is compared with values written out by hand. Markers live in the Link's library, so a new
 * Link gives a case a clean start. Command hooks and the local clock are set outside any Link, so
 * a test that sets them must undo that before it ends.
 */
#include "legacy/qlp_protocol/builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "legacy/qlp_protocol/engine.h"
#include "qlp_link/portable/qlp_fixture.h"

using namespace qlp;
using Bytes = std::vector<uint8_t>;

namespace {

// A transport that keeps what is written at once (command 34) and never reads.
class NullTransport : public LinkTransport {
 public:
  explicit NullTransport(int32_t kind) : kind_(kind) {}
  int32_t Kind() const override { return kind_; }
  int Read(uint8_t*, size_t) override { return 0; }
  // Reports the whole buffer as written, so the engine never sees a short write. Bytes of
  // successive calls run together in `written`.
  size_t Write(const uint8_t* b, size_t n) override {
    written.insert(written.end(), b, b + n);
    return n;
  }
  void Shutdown() override {}
  Bytes written;

 private:
  int32_t kind_;
};

// A library and an engine that is never started: commands only fill its queue.
struct Link {
  // The transport and the config get the same kind; Drain relies on this when it works out the
  // expected time-out from the transport.
  explicit Link(int32_t kind = LKIND_UART) : transport(kind) {
    LinkConfig c;
    c.kind = kind;
    engine = std::make_unique<LinkEngine>(*lib, transport, c);
  }
  // Declared before the engine because members are destroyed in reverse order: the engine goes
  // first, while the library and transport it was given still exist. Keep `engine` last.
  std::unique_ptr<LinkLibrary> lib = std::make_unique<LinkLibrary>();
  NullTransport transport;
  std::unique_ptr<LinkEngine> engine;
};

struct Sent {
  uint8_t command;  // 0 for bytes that are not a legacy frame
  Bytes payload;    // or those bytes
  // For legacy frames the low byte is the command byte and the high byte tells apart requests that
  // share it: commands 6 and 7 both send '3' (0x33), under 0x0533 and 0x0633. It does not always
  // single out a command, as 27 and 35 both use 0x0733.
  uint16_t key;
  bool operator==(const Sent& o) const { return command == o.command && payload == o.payload && key == o.key; }
};

// Lets a failed comparison print frames readably. The command is in decimal, so '3' shows as 51,
// while key and payload are in hex. Bytes are cast to int because a uint8_t would print as a
// character, and the stream is set back to decimal at the end.
std::ostream& operator<<(std::ostream& os, const Sent& s) {
  os << "{cmd " << int(s.command) << " key " << std::hex << s.key << " payload";
  for (uint8_t b : s.payload) os << ' ' << int(b);
  return os << std::dec << '}';
}

std::vector<Sent> Drain(Link& link) {
  std::vector<Sent> out;
  for (const QueuedFrame& q : link.engine->Queued()) {
    // Checks only that the builder took its time-out from ResponseTimeout for this key and kind;
    // the values themselves are pinned in LegacyTimeouts.
    EXPECT_EQ(q.timeoutMs, ResponseTimeout(q.key, link.transport.Kind(), 0));
    const Bytes plain = qlp_test::Unframe(q.bytes.data(), q.bytes.size());
    // A legacy frame unframes to a six-byte head and then the payload, so exactly six bytes is a
    // valid frame with no payload, as command 26 sends. Anything shorter is taken as raw and its
    // queued bytes are kept whole. Head bytes 2 to 5 are not compared.
    if (plain.size() >= 6) {
      EXPECT_EQ(plain[0], 0xA0);
      out.push_back({plain[1], Bytes(plain.begin() + 6, plain.end()), q.key});
    } else {
      out.push_back({0, q.bytes, q.key});
    }
  }
  return out;
}

// Lays text out as the host passes it: UTF-16 units in memory order with a zero unit at the end.
// u"12" becomes six bytes, 31 00 32 00 00 00 in hex on a little-endian machine.
Bytes Wide(const std::u16string& s) {
  Bytes b((s.size() + 1) * 2, 0);
  std::memcpy(b.data(), s.data(), s.size() * 2);
  return b;
}

// Mind the brackets in the parts: {8, 0} is the two bytes 8 and 0, while Bytes(8, 0) is eight
// zeros.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Gives the pointer's own bytes, for argument records that hold an address. The width follows the
// build, and the memory pointed to must still be alive when the command is dispatched.
Bytes Ptr(const void* p) {
  Bytes b(sizeof p);
  std::memcpy(b.data(), &p, sizeof p);
  return b;
}

LocalTime FixedClock() { return {2015, 6, 7, 13, 14, 15}; }

struct Case {
  const char* name;
  int32_t command;
  Bytes argument;
  // Passes nullptr and ignores `argument`. An empty vector would not do, since its data() is not
  // bound to be null.
  bool null;
  // A result of 0 with nothing in `sent` is a valid outcome: the command was accepted but queued
  // no frame, as when command 4 stops a log.
  int32_t result;
  std::vector<Sent> sent;
};

void RunCase(const Case& t, int32_t kind = LKIND_UART) {
  Link link(kind);
  // A copy, because DispatchCommand takes a non-const pointer. No length goes with it, so a case's
  // argument must hold all the bytes its command will read.
  Bytes arg = t.argument;
  const int32_t r = DispatchCommand(*link.engine, t.command, t.null ? nullptr : arg.data());
  EXPECT_EQ(r, t.result) << t.name;
  EXPECT_EQ(Drain(link), t.sent) << t.name;
}

}  // namespace

TEST(LegacyBuilders, PlainCommands) {
  // Two 32-bit values, low byte first: 0x01020304 and 5. Command 21 copies them unchanged behind
  // its counts.
  const Bytes ids = {4, 3, 2, 1, 5, 0, 0, 0};
  const Bytes block = {9, 8};
  const Bytes twenty(20, 0x21), sixteen(16, 0x16), gpsd(36, 0x47);
  const Bytes ex = {7, 8};
  // Readable memory behind the oversized counts, so those cases test the size check and not a
  // stray read: command 21 asks for 0x0190 = 400 ids of four bytes, 1600 bytes, and command 51 for
  // 0x07D0 = 2000 bytes.
  const Bytes big(2000, 0x33);
  Bytes nine = Wide(u"123456789");
  // Wide gives 20 bytes; cutting the terminator leaves nine units in an 18-byte field, with the
  // next text directly behind. The builder has to stop at the field's width, or the first length
  // would come out as 10 instead of 9.
  nine.resize(18);  // fills its field, no terminator
  // Payloads are not plain copies of the arguments. Command 4 swaps its two numbers: 5, 7 goes out
  // as 7, 5. Commands 16 and 17 count from one in the argument and from zero on the wire, so 2 and
  // 5 become 1 and 4, and 0 in command 16 means all. Command 29 turns 5 into 1. Limits follow from
  // the length field: command 12 has a full byte, so 255 characters pass and 256 are refused,
  // while command 45 keeps the length in the low half of 0xF0, so 4 gives 0xF4 and 15 is the
  // longest.
  const Case cases[] = {
      {"2 identity", 2, {}, true, 0, {{'2', {0xFE}, 0x0032}}},
      {"4 log from a", 4, {1, 5, 0, 7, 0}, false, 0, {{'<', {4, 7, 0, 5, 0}, 0x003C}}},
      {"4 log all", 4, {1, 0, 0, 7, 0}, false, 0, {{'<', {0}, 0x003C}}},
      {"4 stop", 4, {0, 5, 0, 7, 0}, false, 0, {}},
      {"6", 6, {}, true, 0, {{'3', {36}, 0x0533}}},
      {"7", 7, {}, true, 0, {{'3', {35}, 0x0633}}},
      {"8", 8, {3}, false, 0, {{'4', {3}, 0x0034}}},
      {"9", 9, {1}, false, 0, {{'5', {1}, 0x0035}}},
      {"10 gprs", 10, Cat({{2, 5}, Wide(u"12")}), false, 0, {{'+', {2, 1, 1, 2, '1', '2'}, 0x002B}}},
      {"11 flag 0", 11, Bytes(40, 0), false, 0, {{'3', {2, 0, 0, 0}, 0x0333}}},
      {"11 texts",
       11,
       Cat({{1}, Wide(u"1234"), Bytes(8, 0), Wide(u"5678"), Bytes(8, 0)}),
       false,
       0,
       {{'3', {2, 1, 4, 4, '1', '2', '3', '4', '5', '6', '7', '8'}, 0x0333}}},
      {"11 text 1 fills its field",
       11,
       Cat({{1}, nine, Wide(u"1")}),
       false,
       0,
       {{'3', {2, 1, 9, 1, '1', '2', '3', '4', '5', '6', '7', '8', '9', '1'}, 0x0333}}},
      {"12 empty", 12, Wide(u""), false, 0, {{'3', {1, 0}, 0x0233}}},
      {"12 null", 12, {}, true, 0, {{'3', {1, 0}, 0x0233}}},
      {"12 text", 12, Wide(u"ab"), false, 0, {{'3', {1, 2, 'a', 'b'}, 0x0233}}},
      {"12 255", 12, Wide(std::u16string(255, u'x')), false, 0, {{'3', Cat({{1, 255}, Bytes(255, 'x')}), 0x0233}}},
      {"12 256 refused", 12, Wide(std::u16string(256, u'x')), false, LERR_NULL_ARGUMENT, {}},
      {"13", 13, Wide(u"x"), false, 0, {{'3', {3, 1, 'x'}, 0x0433}}},
      {"13 null", 13, {}, true, LERR_NULL_ARGUMENT, {}},
      {"14", 14, {}, true, 0, {{'8', {0}, 0x0038}}},
      {"16 all", 16, {0, 0, 0, 0}, false, 0, {{'8', {5}, 0x0538}}},
      {"16 one", 16, {2, 0, 0, 0}, false, 0, {{'8', {4, 1, 0}, 0x0438}}},
      {"17", 17, {2, 0, 0, 0, 5, 0, 0, 0}, false, 0, {{'8', {6, 1, 0, 4, 0}, 0x0638}}},
      {"18", 18, {9, 0}, false, 0, {{'8', {7, 9, 0}, 0x0738}}},
      {"19 raw", 19, gpsd, false, 0, {{0, Cat({{'G', 'P', 'S', 'D'}, gpsd}), 0x00FE}}},
      {"20 query", 20, {1}, false, 0, {{'=', {1}, 0x043D}}},
      {"20 list", 20, {2}, false, 0, {{'=', {0}, 0x013D}}},
      {"21 ids",
       21,
       Cat({{1, 2, 0, 2, 0, 3, 0}, Ptr(ids.data())}),
       false,
       0,
       {{'=', {16, 1, 3, 0, 2, 0, 2, 0, 4, 3, 2, 1, 5, 0, 0, 0}, 0x023D}}},
      {"21 count past the room", 21, Cat({{1, 2, 0, 0x90, 1, 3, 0}, Ptr(big.data())}), false, LERR_NULL_ARGUMENT, {}},
      {"21 no ids", 21, Cat({{1, 2, 0, 2, 0, 3, 0}, Ptr(nullptr)}), false, LERR_NULL_ARGUMENT, {}},
      {"22", 22, {1, 2, 0, 3, 0}, false, 0, {{'=', {15, 1, 2, 0, 3, 0}, 0x033D}}},
      {"23", 23, twenty, false, 0, {{'=', Cat({{4}, twenty}), 0x053D}}},
      {"23 null", 23, {}, true, 0, {}},
      {"24",
       24,
       Cat({{0, 0, 7, 2, 1, 0, 0, 0}, Ptr(block.data())}),
       false,
       0,
       {{'=', {5, 7, 2, 1, 0, 0, 0, 9, 8}, 0x063D}}},
      {"24 null", 24, {}, true, 0, {}},
      {"24 no block", 24, Cat({{0, 0, 7, 2, 1, 0, 0, 0}, Ptr(nullptr)}), false, LERR_NULL_ARGUMENT, {}},
      {"25", 25, {}, true, LERR_UNKNOWN_COMMAND, {}},
      {"1", 1, {}, true, LERR_UNKNOWN_COMMAND, {}},
      {"56", 56, {}, true, LERR_UNKNOWN_COMMAND, {}},
      {"26", 26, {}, true, 0, {{'1', {}, 0x0031}}},
      {"27 253", 27, {253, 4, 5}, false, 0, {{'3', {70, 4, 5}, 0x0733}}},
      {"27 254", 27, {254, 4, 5}, false, 0, {{'3', {51}, 0x0733}}},
      {"27 255", 27, {255, 4, 5}, false, 0, {{'3', {50}, 0x0733}}},
      {"27 other", 27, {2, 1, 0}, false, 0, {{'3', {32, 2, 1}, 0x0733}}},
      {"28", 28, {}, true, 0, {{'3', {55}, 0x0933}}},
      {"29", 29, {5}, false, 0, {{'3', {56, 1}, 0x0A33}}},
      {"30", 30, {1, 2, 3}, false, 0, {{'3', {59, 1, 2, 3}, 0x0B33}}},
      {"30 null", 30, {}, true, LERR_NULL_ARGUMENT, {}},
      {"31", 31, sixteen, false, 0, {{'3', Cat({{62}, sixteen}), 0x0C33}}},
      {"32", 32, {1, 0, 2, 0}, false, 0, {{'3', {66, 1, 0, 2, 0}, 0x0D33}}},
      {"33", 33, {1}, false, 0, {}},
      {"34 not USB", 34, {}, true, LERR_USB_ONLY, {}},
      {"35", 35, {3, 1, 0, 2, 0, 3, 0}, false, 0, {{'3', {87, 3, 1, 0, 2, 0, 3, 0}, 0x0733}}},
      {"36", 36, {}, true, 0, {{'2', {0}, 0x0032}}},
      {"37", 37, {}, true, 0, {{0, {'Z', 'i', 'G', 0, 0x3D, 0, 0, 0, 0x0D}, 37}}},
      {"39", 39, {1}, false, 0, {{'3', {98, 1}, 0x0E33}}},
      {"40", 40, {}, true, 0, {{'>', {}, 0x003E}}},
      {"44", 44, Wide(u"hi"), false, 0, {{'?', {'$', 2, 0, 'h', 'i'}, 0x003F}}},
      {"44 console's longest", 44, Wide(std::u16string(2999, u'x')), false, LERR_NULL_ARGUMENT, {}},
      {"45", 45, Wide(u"1234"), false, 0, {{'3', {1, 0xF4, '1', '2', '3', '4'}, 0x0F33}}},
      {"45 15", 45, Wide(std::u16string(15, u'9')), false, 0, {{'3', Cat({{1, 0xFF}, Bytes(15, '9')}), 0x0F33}}},
      {"45 16 refused", 45, Wide(std::u16string(16, u'9')), false, LERR_NULL_ARGUMENT, {}},
      {"46", 46, {1, 2, 1}, false, 0, {{'3', {126, 1, 2, 1}, 0x1033}}},
      {"47", 47, {1, 0}, false, 0, {{'3', {127, 1, 0}, 0x1133}}},
      {"49", 49, {}, true, 0, {{0x88, {}, 0x0088}}},
      {"50", 50, {}, true, 0, {{'/', {0, 0, 0}, 0x002F}}},
      {"51",
       51,
       Cat({{1, 0, 2, 0, 3, 0, 4, 0, 2, 0}, Ptr(ex.data())}),
       false,
       0,
       {{'/', {2, 1, 0, 2, 0, 3, 0, 4, 0, 7, 8}, 0x002F}}},
      {"51 too long", 51, Cat({{1, 0, 2, 0, 3, 0, 4, 0, 0xD0, 0x07}, Ptr(big.data())}), false, LERR_NULL_ARGUMENT, {}},
      {"52", 52, {}, true, 0, {{'3', {146}, 0x1233}}},
      {"53", 53, {}, true, 0, {{'3', {35, 1}, 0x1333}}},
      {"54", 54, {}, true, 0, {{'3', {174, 1}, 0x1433}}},
      {"55", 55, {}, true, 0, {{'3', {174, 0}, 0x1533}}},
      {"5 apply", 5, {}, true, 0, {{'3', {0xFF}, 0x0833}}},
      {"5 one image", 5, Cat({Ptr(ids.data()), Ptr(nullptr)}), false, LERR_NULL_ARGUMENT, {}},
      {"3 cancel", 3, {}, true, 0, {}},
  };
  // Runs on LKIND_UART, which is why command 34 is expected to answer LERR_USB_ONLY here.
  for (const Case& t : cases) RunCase(t);
  // Every command that reads its argument refuses none and sends nothing.
  for (int32_t c : {4,  8,  9,  10, 11, 15, 16, 17, 18, 19, 20, 21, 22, 27, 29,
                    32, 33, 35, 38, 39, 41, 42, 43, 44, 45, 46, 47, 48, 51})
    RunCase({"null argument", c, {}, true, LERR_NULL_ARGUMENT, {}});
}

// One Link carries the whole sequence, since the markers keep their values between commands and
// are read together afterwards. The checks are EXPECT and not ASSERT, so a failure still reaches
// the call that clears the hooks.
TEST(LegacyBuilders, StateAndHooks) {
  Link link;
  const uint8_t stop[5] = {0, 0, 0, 0, 0}, on = 1;
  DispatchCommand(*link.engine, 4, const_cast<uint8_t*>(stop));
  DispatchCommand(*link.engine, 33, const_cast<uint8_t*>(&on));
  DispatchCommand(*link.engine, 3, nullptr);
  DispatchCommand(*link.engine, 36, nullptr);
  const LinkMarkers& m = link.lib->markers;
  EXPECT_EQ(m.logStop.load(), 1);
  EXPECT_EQ(m.refusePositions.load(), 1);
  EXPECT_EQ(m.downloadCancel.load(), 1);
  EXPECT_TRUE(m.groupFromSequence.load());
  // Command 36 starts at group 0, the value its '2' frame carries; RequestParameterGroup later
  // sends whatever currentGroup holds.
  EXPECT_EQ(m.currentGroup.load(), 0);

  // Parameter writes and downloads belong to parts built apart.
  uint8_t a = 1, b = 2;
  Bytes images = Cat({Ptr(&a), Ptr(&b)});
  // Two images are a complete argument, so the refusal comes from no hook being installed. The
  // table's case with one image gets LERR_NULL_ARGUMENT instead.
  EXPECT_EQ(DispatchCommand(*link.engine, 5, images.data()), LERR_UNKNOWN_COMMAND);
  CommandHooks hooks;
  // Returns 7 only if the first pointer leads to 1 and the second to 2. Seeing 7 from the command
  // thus proves both that the images arrive in order and that the hook's result is passed back.
  hooks.writeParameters = [](LinkServices&, const void* o, const void* n) {
    return *static_cast<const uint8_t*>(o) == 1 && *static_cast<const uint8_t*>(n) == 2 ? 7 : -1;
  };
  SetCommandHooks(hooks);
  EXPECT_EQ(DispatchCommand(*link.engine, 5, images.data()), 7);
  // With writes in flight the command has to be refused although the hook is still installed, so
  // the result is no longer 7.
  link.lib->markers.writesInFlight = 2;
  EXPECT_EQ(DispatchCommand(*link.engine, 5, images.data()), LERR_WRITE_PENDING);
  SetCommandHooks(CommandHooks());

  // 34 writes the handshake text at once on a USB link.
  Link usb(LKIND_USB);
  EXPECT_EQ(DispatchCommand(*usb.engine, 34, nullptr), 0);
  EXPECT_EQ(std::string(usb.transport.written.begin(), usb.transport.written.end()), kHandshakeText);
  EXPECT_TRUE(usb.engine->Queued().empty());
}

TEST(LegacyBuilders, WaypointRecords) {
  WaypointEntry e{};
  for (int i = 0; i < 17; ++i) e.field[i] = 0;
  e.field[0] = 0x12345678;
  e.field[1] = 0xBEEF;
  e.field[2] = -22900000;
  e.field[3] = -43200000;
  e.field[4] = -22800000;
  e.field[5] = -43100000;
  e.field[6] = 3;
  e.field[7] = 200;
  e.field[8] = 5;
  e.field[9] = 31;
  e.field[10] = 17;
  // Four separate one-byte values share field[11], so they are copied in as bytes rather than
  // assigned as a number.
  const uint8_t four[4] = {1, 0, 1, 1};
  std::memcpy(&e.field[11], four, 4);
  e.field[12] = 3;
  e.field[13] = 1;
  e.field[14] = 2;
  e.field[15] = 3;
  e.field[16] = 1;
  uint8_t rule[kWaypointRuleSize];
  PackWaypointRule(e, rule);
  // The fields are packed into one word, here 0x31FD2DCF. field[8] = 5 sits in bits 16 to 18,
  // field[9] = 31 fills bits 19 to 23, and field[10] = 17 starts at bit 24. The full 31 would show
  // any spill into its neighbours. Bit 29 marks that field[8] holds a value.
  EXPECT_EQ(kn::Get32(rule + 8), (1u << 29) | (5u << 16) | (31u << 19) | (17u << 24) | 1u | (1u << 10) | (1u << 11) |
                                     (3u << 1) | (1u << 3) | (2u << 12) | (3u << 6) | (1u << 8));
  EXPECT_EQ(kn::Get16(rule + 4), 0xBEEF);
  // Offset 24 is the last word of the 28-byte record, so this also shows that the coordinates
  // before it take their expected room.
  EXPECT_EQ(kn::GetI32(rule + 24), -43100000);
  WaypointEntry back;
  UnpackWaypointRule(rule, back);
  // `back` starts uninitialised and the whole struct is compared, so UnpackWaypointRule must write
  // all of it.
  EXPECT_EQ(std::memcmp(&back, &e, sizeof e), 0);
  // 8 does not fit three bits. Packing leaves bits 16 to 18 at zero and clears bit 29, and that
  // clear bit is what tells "none" from a real 0 when unpacking.
  e.field[8] = 8;  // none
  PackWaypointRule(e, rule);
  EXPECT_EQ(kn::Get32(rule + 8) & ((1u << 29) | (7u << 16)), 0u);
  UnpackWaypointRule(rule, back);
  EXPECT_EQ(back.field[8], 8);

  Link link;
  // The argument is a 32-bit number and then a pointer to the entry. Number 3 counts from one, so
  // the frame carries code 3 and the index 2 in two bytes.
  Bytes arg = Cat({{3, 0, 0, 0}, Ptr(&e)});
  ASSERT_EQ(DispatchCommand(*link.engine, 15, arg.data()), 0);
  PackWaypointRule(e, rule);
  EXPECT_EQ(Drain(link), (std::vector<Sent>{{'8', Cat({{3, 2, 0}, Bytes(rule, rule + 28)}), 0x0338}}));
  // Number 0 adds a waypoint instead: code 1 with no index before the record, and key 0x0138 in
  // place of 0x0338. A second Link keeps the earlier frame out of the comparison.
  Link add;
  arg = Cat({{0, 0, 0, 0}, Ptr(&e)});
  ASSERT_EQ(DispatchCommand(*add.engine, 15, arg.data()), 0);
  EXPECT_EQ(Drain(add), (std::vector<Sent>{{'8', Cat({{1}, Bytes(rule, rule + 28)}), 0x0138}}));
}

TEST(LegacyBuilders, FoldToUnitCharset) {
  std::u16string all;
  // Goes past 0xFF to show that larger characters are replaced and not cut to a byte: 0x141 cut
  // short would pass for 'A' (0x41).
  for (char16_t c = 0; c <= 0x17F; ++c) all.push_back(c);
  Bytes out(all.size());
  FoldToUnitCharset(out.data(), all.size(), all.data());
  auto expect = [](char16_t c) -> uint8_t {
    // 0x7F itself is not kept; it falls through to '?'.
    if (c < 0x7F) return uint8_t(c);
    struct R {
      char16_t a, b;
      // The unit's code for the start of the range; the rest follow in step. 0xE3 lies 3 past
      // 0xE0, so it maps to 0x99 + 3 = 0x9C. The eight ranges together fill codes 0x80 to 0xB1
      // without a gap.
      uint8_t first;
    } rs[] = {{0xC0, 0xC4, 0x80}, {0xC7, 0xCF, 0x85}, {0xD1, 0xD6, 0x8E}, {0xD9, 0xDD, 0x94},
              {0xE0, 0xE4, 0x99}, {0xE7, 0xEF, 0x9E}, {0xF1, 0xF6, 0xA7}, {0xF9, 0xFD, 0xAD}};
    for (const R& r : rs)
      if (c >= r.a && c <= r.b) return uint8_t(r.first + (c - r.a));
    // Reached by characters between the ranges too, such as 0xC5 and 0xC6.
    return '?';
  };
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(out[i], expect(all[i])) << std::hex << i;
}

TEST(LegacyBuilders, AccessoryTexts) {
  SetLocalClock(&FixedClock);
  uint8_t stamp[8];
  PutTextTimeStamp(stamp, FixedClock());
  // Seconds take bits 0 to 5, minutes 6 to 11 and hours 12 to 16, with the year above them. For
  // 2015, 13:14:15 the word is 0x0FBED38F. Month and day follow as two 16-bit numbers.
  EXPECT_EQ(kn::Get32(stamp), (2015u << 17) | (13u << 12) | (14u << 6) | 15u);
  EXPECT_EQ(kn::Get16(stamp + 4), 6);
  EXPECT_EQ(kn::Get16(stamp + 6), 7);
  const Bytes ts(stamp, stamp + 8);
  const std::u16string text = u"A\u00e7\u00e3o";
  const std::u16string shortText = u"ab";
  // The type picks the first payload byte: 0 gives 8, 1 gives 9, 2 gives 10, 4 gives 12 and 5
  // gives 14, while type 3 gives 11 with a value and 13 without. Types 0 and 1 also carry the time
  // stamp, which is why the clock is fixed. Type 5 sends group 3 as 8, which is 1 << 3.
  struct T {
    uint8_t type, group, value, length;
    const char16_t* text;
    Sent sent;
  } cases[] = {
      {0, 0, 7, 4, text.c_str(), {'=', Cat({{8}, ts, {4, 7, 0x41, 0x9E, 0x9C, 0x6F}}), 0x083D}},
      {1, 2, 3, 0, nullptr, {'=', Cat({{9}, ts, {2, 3}}), 0x093D}},
      {2, 2, 3, 2, shortText.c_str(), {'=', {10, 2, 3, 2, 'a', 'b'}, 0x0A3D}},
      {2, 2, 3, 4, shortText.c_str(), {'=', {10, 2, 3, 4, 'a', 'b', 0, 0}, 0x0A3D}},  // never read past the text
      {3, 2, 1, 0, nullptr, {'=', {11, 2, 1}, 0x0B3D}},
      {3, 5, 0, 0, nullptr, {'=', {13, 5}, 0x0D3D}},
      {4, 2, 0, 0, nullptr, {'=', {12, 2, 0}, 0x0C3D}},
      {4, 2, 0, 2, shortText.c_str(), {'=', {12, 2, 2, 'a', 'b'}, 0x0C3D}},
      {5, 3, 0, 0, nullptr, {'=', {14, 8}, 0x0E3D}},
  };
  for (const T& t : cases) {
    Link link;
    // Four bytes and then the address of the text. The length is given apart from the text, so a
    // null pointer goes with length 0.
    Bytes arg = Cat({{t.type, t.group, t.value, t.length}, Ptr(t.text)});
    EXPECT_EQ(DispatchCommand(*link.engine, 41, arg.data()), 0);
    EXPECT_EQ(Drain(link), std::vector<Sent>{t.sent}) << int(t.type);
    // A type 3 request with value 0 also leaves its group in the markers, beside the frame it
    // queues.
    if (t.type == 3 && t.value == 0) {
      EXPECT_EQ(link.lib->markers.accessoryGroup.load(), t.group);
    }
  }
  SetLocalClock(nullptr);
}

TEST(LegacyBuilders, CoordinatorConnect) {
  Link link;
  // The layout is four id bytes, then 32 hex digits as UTF-16 with a terminator (66 bytes), which
  // puts the last number at offset 70.
  Bytes arg = Cat({{0x44, 0x33, 0x22, 0x11}, Bytes(Wide(u"00112233445566778899AABBCCDDEEff")), {0x34, 0x12}});
  arg.resize(72);
  arg[70] = 0x34;
  arg[71] = 0x12;
  ASSERT_EQ(DispatchCommand(*link.engine, 38, arg.data()), 0);
  // The hex text shrinks to 16 bytes, two digits each and in either case, so the payload is 4 + 16
  // + 2 = 22 bytes, the length given in the wrapper's head.
  Bytes payload = {0x44, 0x33, 0x22, 0x11, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                   0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x34, 0x12};
  EXPECT_EQ(Drain(link), (std::vector<Sent>{{0, Cat({{'Z', 'i', 'G', 0, 0x3E, 0, 22, 0}, payload, {0x0D}}), 38}}));
  // Replaces the first digit with one that is not hex. The whole command has to be refused, with
  // no partly converted key queued.
  arg[4] = 'G';
  Link bad;
  EXPECT_EQ(DispatchCommand(*bad.engine, 38, arg.data()), LERR_NULL_ARGUMENT);
  EXPECT_TRUE(bad.engine->Queued().empty());
}

TEST(LegacyBuilders, DvrCommands) {
  const uint8_t on = 1, off = 0, nine = 9, five = 5;
  // Kinds 1 and 2 send a switch rather than the byte itself, so 5 goes out as 1, whereas kind 4
  // passes its 9 through. Kinds 3 and 7 need no pointer.
  struct T {
    uint8_t kind;
    const uint8_t* ptr;
    Bytes tail;
  } cases[] = {{1, &on, {1, 1, 0}}, {1, &off, {1, 0}}, {3, nullptr, {3, 1, 0}}, {4, &nine, {4, 9, 10}},
               {2, &five, {2, 1}},  {6, &off, {6, 0}}, {7, nullptr, {7, 0}}};
  for (const T& t : cases) {
    Link link;
    Bytes arg = Cat({{t.kind}, Ptr(t.ptr)});
    EXPECT_EQ(DispatchCommand(*link.engine, 48, arg.data()), 0) << int(t.kind);
    EXPECT_EQ(Drain(link), (std::vector<Sent>{{'A', Cat({{0x20, 0x23}, t.tail}), 0x0041}})) << int(t.kind);
  }
  // Kind 5: ten steps from the kept record, each with the kind byte and its step code.
  Bytes record(kDvrRecordSize, 0);
  const std::u16string ip = u"10.0.0.1", folder = u"/v";
  // Copied without a terminator; the zero-filled record supplies it.
  std::memcpy(record.data(), ip.data(), ip.size() * 2);
  kn::Put16(record.data() + 0x80, 8080);
  kn::Put16(record.data() + 0x82, 640);
  kn::Put16(record.data() + 0x84, 480);
  record[0x86] = 2;
  record[0x87] = 25;
  kn::Put32(record.data() + 0x88, 512000);
  // Four folder fields of 0x100 bytes start at 0x8C, so the last one ends at 0x48C, where the next
  // value begins.
  for (int i = 0; i < 4; ++i) std::memcpy(record.data() + 0x8C + 0x100 * i, folder.data(), folder.size() * 2);
  kn::Put32(record.data() + 0x48C, 60);
  record[0x490] = 1;
  record[0x491] = 0;
  record[0x492] = 1;
  record[0x493] = 1;
  Link link;
  Bytes arg = Cat({{5}, Ptr(record.data())});
  ASSERT_EQ(DispatchCommand(*link.engine, 48, arg.data()), 0);
  // Ten steps but seven codes, because code 3 is sent four times with the folder's index behind
  // it. Step 1 holds 640 as 80 02 and 480 as E0 01 in hex. Step 2 widens port 8080 to four bytes,
  // 90 1F 00 00, and then gives 512000 as 00 D0 07 00.
  std::vector<Bytes> tails = {{1, 0x80, 2, 0xE0, 1, 2, 25},
                              {2, 8, '1', '0', '.', '0', '.', '0', '.', '1', 0x90, 0x1F, 0, 0, 0, 0xD0, 7, 0},
                              {3, 0, 2, '/', 'v'},
                              {3, 1, 2, '/', 'v'},
                              {3, 2, 2, '/', 'v'},
                              {3, 3, 2, '/', 'v'},
                              {4, 60, 0, 0, 0},
                              {5, 0, 1},
                              {6, 1},
                              {7, 1}};
  for (int step = 1; step <= 10; ++step) {
    // Command 48 has already queued step 1. The later ones are built from the record it kept, with
    // dvrStep choosing which.
    if (step > 1) {
      link.lib->markers.dvrStep = step;
      ASSERT_TRUE(SendDvrStep(*link.engine));
    }
  }
  const std::vector<Sent> sent = Drain(link);
  // An ASSERT, since the loop below indexes ten entries.
  ASSERT_EQ(sent.size(), 10u);
  for (size_t i = 0; i < 10; ++i)
    EXPECT_EQ(sent[i], (Sent{'A', Cat({{0x20, 0x23, 5}, tails[i]}), 0x0041})) << "step " << i + 1;
  // One past the last step: the false result tells the caller that the sequence is over.
  link.lib->markers.dvrStep = 11;
  EXPECT_FALSE(SendDvrStep(*link.engine));
}

TEST(LegacyBuilders, AnswersAndChainedRequests) {
  Link link;
  LinkEngine& e = *link.engine;
  // The CRC of the received frame goes back low byte first, as EF BE, alone in the ACK and after
  // the code 0x48 in the NAK.
  link.lib->codec.receivedCrc = 0xBEEF;
  link.lib->markers.currentGroup = 0x0F;
  SendAck(e);
  SendNak(e, 0x48);
  SendStarAnswer(e);
  RequestParameterGroup(e);
  SendParameterApply(e);
  // Counts from one and is sent as 2, whereas the block number 0x0102 below goes out unchanged as
  // 02 01.
  RequestWaypoint(e, 3);
  RequestLogPart(e);
  SendLogStop(e);
  RequestWaypointsExBlock(e, 0x0102);
  RequestAccessoryText(e, 4);
  EXPECT_EQ(Drain(link), (std::vector<Sent>{{0x02, {0xEF, 0xBE}, 0x0002},
                                            {0x03, {0x48, 0xEF, 0xBE}, 0x0003},
                                            {'*', {}, 0x002A},
                                            {'2', {0x0F}, 0x0032},
                                            {'3', {0xFF}, 0x0833},
                                            {'8', {2, 2, 0}, 0x0238},
                                            {'<', {2}, 0x003C},
                                            {'<', {3}, 0x003C},
                                            {'/', {0, 2, 1}, 0x002F},
                                            {'=', {11, 4, 0}, 0x0B3D}}));
}

TEST(LegacyBuilders, CoordinatorLinkWrapsEveryFrame) {
  Link link(LKIND_COORDINATOR);
  ASSERT_EQ(DispatchCommand(*link.engine, 26, nullptr), 0);
  const std::vector<QueuedFrame> q = link.engine->Queued();
  ASSERT_EQ(q.size(), 1u);
  const Bytes& w = q[0].bytes;
  // Guards the reads below and the subtraction of 9, which would wrap round on a shorter frame.
  ASSERT_GT(w.size(), 9u);
  EXPECT_EQ(Bytes(w.begin(), w.begin() + 6), (Bytes{'Z', 'i', 'G', 0, 0x3F, 0}));
  // The nine extra bytes are an eight-byte head, whose last two hold the inner length, and one
  // closing byte. The inner frame therefore starts at offset 8.
  EXPECT_EQ(size_t(kn::Get16(w.data() + 6)) + 9, w.size());
  const Bytes plain = qlp_test::Unframe(w.data() + 8, w.size() - 9);
  ASSERT_EQ(plain.size(), 6u);
  EXPECT_EQ(plain[1], '1');
}

TEST(LegacyTimeouts, ByCommandAndKind) {
  struct T {
    uint16_t key;
    uint32_t serial, tcpServer, udp;
    // Rows that leave it out get 0. Only key 0x0039 appears with another value: type 4 raises its
    // time-out from 10000 to 90000.
    uint8_t fileType = 0;
  } cases[] = {
      {0x0002, 0, 0, 0},
      {0x0088, 10000, 10000, 10000},
      {0x0133, 10000, 10000, 10000},
      {0x0032, 50000, 10000, 3000},
      {0x002C, 90000, 90000, 90000},
      {0x002D, 10000, 10000, 2000},
      {0x002E, 30000, 30000, 30000},
      {0x0039, 10000, 10000, 10000},
      {0x0039, 90000, 90000, 90000, 4},
      {0x003A, 10000, 10000, 2000},
      {0x003B, 90000, 90000, 90000},
      {0x003C, 10000, 10000, 3000},
      {0x0238, 10000, 10000, 10000},
      {0x002F, 10000, 10000, 10000},
      {0x013D, 180000, 180000, 180000},
      {0x0031, 0, 0, 0},
      {0x003E, 10000, 10000, 10000},
      {0x002A, 0, 0, 0},
      {0x003F, 10000, 10000, 10000},
      {0x0041, 10000, 10000, 10000},
      {0x00FE, 0, 0, 0},
      {0x00FF, 0, 0, 0},
      {0x0030, 0, 0, 0},
      {37, 0, 0, 0},
  };
  for (const T& t : cases) {
    // The `serial` column holds for all six of these kinds. Only key 0x0032 has three different
    // values, 50000, 10000 and 3000; the other rows that vary do so on UDP alone. The whole key
    // counts, not just its command byte.
    for (int32_t kind : {1, 2, 3, 6, 7, 9}) EXPECT_EQ(ResponseTimeout(t.key, kind, t.fileType), t.serial) << t.key;
    EXPECT_EQ(ResponseTimeout(t.key, LKIND_TCP_SERVER, t.fileType), t.tcpServer) << t.key;
    EXPECT_EQ(ResponseTimeout(t.key, LKIND_UDP_SERVER, t.fileType), t.udp) << t.key;
  }
}
