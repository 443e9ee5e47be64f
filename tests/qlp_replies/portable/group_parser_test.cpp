/*
 * Runs reply payloads through the group parser and checks the 2985-byte readout they leave. The
 * first tests take payloads and expected readouts from the encoder in group_model, so they cover
 * whole layouts; the later ones build short payloads by hand for single rules such as limits, text
 * forms and kept fields. Parse is the common path: it loads a starting image, parses with a new
 * parser and returns the readout as plain bytes. Offsets in the checks are byte positions in that
 * image.
 */
#include "legacy/qlp_protocol/group_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "group_model.h"
#include "support/hex.h"

using namespace kn_test;

namespace {

using Bytes = std::vector<uint8_t>;

// A new parser for each call keeps memoryLayout from carrying over between cases. The starting
// image must be at least as long as the readout; a test fills it to see which bytes a reply leaves
// alone. The parser's return value is dropped here.
Bytes Parse(const Bytes& payload, uint8_t* layoutFlag = nullptr, Bytes start = Bytes(2985, 0)) {
  auto r = std::make_unique<qlp::UnitReadout>();
  std::memcpy(r.get(), start.data(), sizeof *r);
  qlp::GroupParser p{&kn::Latin1CodePage()};
  p.Parse(payload.data(), payload.size(), *r);
  if (layoutFlag) *layoutFlag = p.memoryLayout;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(r.get());
  return Bytes(b, b + sizeof *r);
}

// Gives the first differing position, or an empty string when there is none, so a failure prints
// one byte and not the whole readout. got must be at least as long as want.
std::string FirstDifference(const Bytes& got, const Bytes& want) {
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i])
      return "byte " + std::to_string(i) + ": got " + std::to_string(got[i]) + ", want " + std::to_string(want[i]);
  return "";
}

// Identity part: serial, two firmwares, SIM state, u32, [wireless], 32- and 20-byte texts.
Bytes Firmware(uint8_t major, uint8_t minor, uint32_t packed, const std::string& name) {
  // Order on the wire: major, minor, time with its low byte first, name length, name. "APP" makes
  // 10 bytes.
  Bytes b{major, minor};
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(packed >> (8 * i)));
  b.push_back(uint8_t(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  return b;
}
Bytes Identity(const Bytes& main, const Bytes& second, uint8_t sim) {
  // Group 10, then serial number 1 with its low byte first, which the readout shows as the text
  // "1".
  Bytes p{10, 1, 0, 0, 0};
  p.insert(p.end(), main.begin(), main.end());
  p.insert(p.end(), second.begin(), second.end());
  p.push_back(sim);
  p.insert(p.end(), {0, 0, 0, 0});
  // 32 + 20 bytes, enough for both closing texts.
  p.insert(p.end(), 52, 'x');
  return p;
}
// Same bit layout as the encoder's own function, which is out of reach in the other file's unnamed
// namespace.
uint32_t Packed(int y, int mo, int d, int h, int mi, int s) {
  return (uint32_t(y - 2000) << 26) | (uint32_t(mo) << 22) | (uint32_t(d) << 17) | (uint32_t(h) << 12) |
         (uint32_t(mi) << 6) | uint32_t(s);
}

}  // namespace

TEST(GroupParser, EveryLayoutStoresEachFieldAndNothingElse) {
  for (const GroupCase& c : GroupLayouts()) {
    // Two seeds make it unlikely that a byte from the wrong place matches by chance both times.
    for (int seed : {1, 2}) {
      EncodedGroup e = EncodeGroup(c, seed);
      Bytes got = Parse(e.payload);
      EXPECT_EQ(FirstDifference(got, e.readout), "") << "group " << int(c.group) << " seed " << seed;
    }
  }
}

TEST(GroupParser, GroupsWithoutLayoutStoreNothing) {
  for (int g : {1, 14, 0xF7, 0xFA, 0xFD, 16, 0x80}) {
    // Filled with a non-zero byte, so anything copied from the payload would show in the zeroed
    // readout.
    Bytes payload(300, 0x41);
    payload[0] = uint8_t(g);
    qlp::UnitReadout r{};
    qlp::GroupParser p{&kn::Latin1CodePage()};
    // Called directly because the Parse helper does not hand back the result. The next check
    // covers the whole readout.
    EXPECT_FALSE(p.Parse(payload.data(), payload.size(), r)) << g;
    EXPECT_EQ(Parse(payload), Bytes(2985, 0)) << g;
  }
}

TEST(GroupParser, ShortRepliesReadZerosPastTheirEnd) {
  // Every layout cut after each of a few lengths: the fields past the cut read as zeros,
  // which is what a reply padded with zeros to its full length gives.
  for (const GroupCase& c : GroupLayouts()) {
    EncodedGroup e = EncodeGroup(c, 3);
    // Cut to the group byte alone, to one byte more, to half, and to all but the last byte. Each
    // layout has at least one field, so the payload has two bytes or more and no cut exceeds it.
    for (size_t cut : {size_t(1), size_t(2), e.payload.size() / 2, e.payload.size() - 1}) {
      Bytes shortReply(e.payload.begin(), e.payload.begin() + long(cut));
      Bytes padded = shortReply;
      // The padded copy must be at least as long as the original reply, so that its zeros cover
      // whatever the parser still asks for.
      padded.resize(e.payload.size() + 600, 0);
      EXPECT_EQ(FirstDifference(Parse(shortReply), Parse(padded)), "") << "group " << int(c.group) << " cut " << cut;
    }
  }
}

TEST(GroupParser, LongAnnouncedLengthsStayInTheirFields) {
  // 0xFE with every length byte 255: texts are cut to their fields and never reach a neighbour.
  Bytes payload(1269, 0xFF);
  payload[0] = 0xFE;
  Bytes got = Parse(payload);
  // Room for nine characters is read where eight are allowed, so a missing terminator would give
  // 9.
  EXPECT_EQ(ReadoutText(got, 5, 9).size(), 8u);
  EXPECT_EQ(got[5 + 14], 0xFF);  // last character of the 8 ...
  EXPECT_EQ(got[5 + 16], 0);     // ... then the terminator
  EXPECT_EQ(got[5 + 17], 0);
  // The same check at the other text sizes: 31 characters take 62 bytes, which puts the terminator
  // at 2752 + 62, and 63 take 126.
  EXPECT_EQ(ReadoutText(got, 2752, 32).size(), 31u);  // firmware name cut to 31
  EXPECT_EQ(got[2752 + 62], 0);
  EXPECT_EQ(ReadoutText(got, 2624, 64).size(), 63u);  // wireless text cut to its field
  EXPECT_EQ(got[2624 + 126], 0);
  EXPECT_EQ(got[2984], 0);  // SIM state 255 stored as 0
}

TEST(GroupParser, FirmwareTextForms) {
  struct Case {
    uint8_t major, minor;
    std::string name;
    std::u16string wantName, wantText;
  };
  const uint32_t t = Packed(2018, 7, 9, 10, 11, 12);
  // A major of 0 leaves out the version part. The name VEK540 gains " A/B" with major 2 but not
  // with major 1, and the longer VEK5400 stays as it is even with major 3.
  const Case cases[] = {
      {0, 5, "APP", u"APP", u"APP_2018-07-09 10:11:12"},
      {1, 2, "APP", u"APP", u"APP_V01.02_2018-07-09 10:11:12"},
      {2, 0, "VEK540", u"VEK540 A/B", u"VEK540 A/B_V02.00_2018-07-09 10:11:12"},
      {1, 0, "VEK540", u"VEK540", u"VEK540_V01.00_2018-07-09 10:11:12"},
      {3, 1, "VEK5400", u"VEK5400", u"VEK5400_V03.01_2018-07-09 10:11:12"},
  };
  for (const Case& c : cases) {
    // The same block serves as main and second firmware, so a difference between the two names in
    // the readout comes from their position alone.
    Bytes got = Parse(Identity(Firmware(c.major, c.minor, t, c.name), Firmware(c.major, c.minor, t, c.name), 1));
    EXPECT_EQ(ReadoutText(got, 2752, 32), c.wantName) << c.name << int(c.major);
    EXPECT_EQ(ReadoutText(got, 2368, 64), c.wantText) << c.name << int(c.major);
    // only the main firmware gets the dual-model suffix
    EXPECT_EQ(ReadoutText(got, 2816, 32), std::u16string(c.name.begin(), c.name.end()));
    EXPECT_EQ(ReadoutText(got, 2336, 16), u"1");
  }
}

TEST(GroupParser, SimStateAboveThreeIsStoredAsZero) {
  const Bytes fw = Firmware(1, 0, 0, "A");
  // 3 is the highest value kept; 4 becomes 0 and is not lowered to 3.
  for (auto [reported, stored] : {std::pair{0, 0}, {3, 3}, {4, 0}, {200, 0}}) {
    Bytes got = Parse(Identity(fw, fw, uint8_t(reported)));
    EXPECT_EQ(got[2984], stored) << reported;
  }
}

TEST(GroupParser, MemoryLayoutFlagFollowsTheSecondFirmwareBuild) {
  struct Case {
    // The flag is 0 for January and August 2009 and 1 from September on. December 2008 gives 1 as
    // well, so this is not a plain test for builds older than a date.
    int year, month;
    uint8_t flag;
  } cases[] = {{2009, 8, 0}, {2009, 1, 0}, {2009, 9, 1}, {2010, 1, 1}, {2008, 12, 1}};
  for (const Case& c : cases) {
    // 7 is neither expected result, so a flag that was not handed back would show.
    uint8_t flag = 7;
    // The main firmware has the same 2030 date in each case, so the changes in the flag come from
    // the second one.
    Parse(Identity(Firmware(1, 0, Packed(2030, 1, 1, 0, 0, 0), "A"),
                   Firmware(1, 0, Packed(c.year, c.month, 1, 0, 0, 0), "B"), 0),
          &flag);
    EXPECT_EQ(flag, c.flag) << c.year << "-" << c.month;
  }
}

TEST(GroupParser, WirelessModule) {
  // A length of 0 means no module: the fixed text is stored and the bytes after the length are not
  // taken as a name.
  Bytes none{11, 0, 'j', 'u', 'n', 'k'};
  EXPECT_EQ(ReadoutText(Parse(none), 2624, 64), u"NO ZIGBEE");

  // A 64-character name and its build time: cut to the field, the name at 2752 untouched.
  Bytes longName{11, 64};
  longName.insert(longName.end(), 64, 'Z');
  longName.insert(longName.end(), {0, 0, 0, 0});
  Bytes start(2985, 0);
  // The wireless field ends at 2624 + 128 = 2752, so this marker is the first byte an overlong
  // text would overwrite.
  start[2752] = 'K';
  Bytes got = Parse(longName, nullptr, start);
  // 63 characters fill the bytes up to 2749 and leave 2750 and 2751 for the terminator. Nothing of
  // the build time fits.
  EXPECT_EQ(ReadoutText(got, 2624, 64), std::u16string(63, u'Z'));
  EXPECT_EQ(got[2750], 0);
  EXPECT_EQ(got[2751], 0);
  EXPECT_EQ(got[2752], 'K');
}

TEST(GroupParser, ClampsAndFlags) {
  // Picked by position in the table; the assertion below stops the test if the table has been
  // reordered.
  EncodedGroup e = EncodeGroup(GroupLayouts()[6], 1);  // group 7
  ASSERT_EQ(e.payload[0], 7);
  // 2 is the highest value kept at 804. A larger one is stored as 0, not as 2.
  for (auto [value, stored] : {std::pair{0, 0}, {2, 2}, {3, 0}, {5, 0}, {255, 0}}) {
    e.payload[1] = uint8_t(value);
    EXPECT_EQ(Parse(e.payload)[804], stored) << value;
  }
  // Index 50 is the byte for 805: the group byte, one byte for 804, then texts of 32 and 16 bytes
  // come before it.
  e.payload[50] = 2;
  EXPECT_EQ(Parse(e.payload)[805], 0);
  e.payload[50] = 1;
  EXPECT_EQ(Parse(e.payload)[805], 1);

  EXPECT_EQ(Parse(Bytes{5, 0})[693], 0);
  // Any set bit will do: 0x80 is stored as 1.
  EXPECT_EQ(Parse(Bytes{5, 0x80})[693], 1);
  EXPECT_EQ(Parse(Bytes{0, 0, 'a'})[4], 0);  // empty first text: no password
}

TEST(GroupParser, GroupF0KeepsTextsAnnouncedEmpty) {
  // The old contents show which texts survive: the one at 1033 is to be kept, the one at 1067
  // replaced.
  Bytes start(2985, 0);
  start[1033] = 'O';
  start[1067] = 'P';
  EncodedGroup e = EncodeGroup(GroupLayouts()[14], 1);  // 0xF0
  ASSERT_EQ(e.payload[0], 0xF0);
  // 0xF0 up to 1136 is 54 bytes long; the first length byte follows.
  Bytes p(e.payload.begin(), e.payload.begin() + 54);
  // Four texts with their lengths: 0 keeps "O", 2 stores "QR" over "P", 0 leaves the third as
  // empty as it was, and 3 stores "abc" at 2248.
  p.insert(p.end(), {0, 2, 'Q', 'R', 0, 3, 'a', 'b', 'c'});
  Bytes got = Parse(p, nullptr, start);
  EXPECT_EQ(ReadoutText(got, 1033, 16), u"O");
  EXPECT_EQ(ReadoutText(got, 1067, 16), u"QR");
  EXPECT_EQ(ReadoutText(got, 1101, 16), u"");
  EXPECT_EQ(ReadoutText(got, 2248, 16), u"abc");
}

TEST(GroupParser, TextsStopAtTheirFirstZeroAndUseTheCodePage) {
  // The first text takes the 8 bytes after the group byte. 0xE7 becomes U+00E7, and the zero in
  // third place ends the text before the z's.
  Bytes p{0, 'a', 0xE7, 0, 'z', 'z', 'z', 'z', 'z'};
  p.resize(25, 0);
  Bytes got = Parse(p);
  EXPECT_EQ(ReadoutText(got, 5, 9), u"a\u00e7");
  // The fourth character's place, where the first z would have gone.
  EXPECT_EQ(got[5 + 6], 0);  // nothing after the zero is kept
}
