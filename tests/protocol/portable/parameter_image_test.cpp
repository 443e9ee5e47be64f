/*
 * Checks the conversion between the device's parameter reply, a fixed-size image and the write
 * message built from that image. Read feeds a reply frame and returns the delivered image; Write
 * builds the message from an image and returns its payload. The image opens with 42 bytes of
 * presence bits, followed by values at fixed offsets, and the bits decide which items are written.
 * One table of cases serves both the test of single parameters and the test of a whole reply; the
 * later tests craft replies and images by hand for cuts, limits and order.
 */
#include "plugins/protocol/parameter_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "plugins/protocol/command_table.h"
#include "protocol_fixture.h"
#include "support/hex.h"

using namespace kn_test;

namespace {

using Bytes = std::vector<uint8_t>;
using Image = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Bare characters, with neither length byte nor terminator; a case adds the length itself where
// the format has one.
Bytes Txt(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Gives a different value at each place, so a shifted or swapped copy shows. Values wrap past 255.
Bytes Seq(size_t n, uint8_t first) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i);
  return v;
}

// Payload of a full read reply: sub-code, id bitmap, then the values as given.
Bytes Reply(std::initializer_list<int> ids, const Bytes& values) {
  // The bitmap has one bit per id, lowest bit first: id 62 is bit 6 of bitmap byte 7, which is
  // p[8]. The order of ids does not matter, but values must follow in ascending id order, as the
  // decoder reads them so. An id has to lie below 8 * kIdBitmapBytes.
  Bytes p(1 + kn::kIdBitmapBytes, 0);
  p[0] = 0xFF;
  for (int id : ids) p[1 + id / 8] = uint8_t(p[1 + id / 8] | (1 << (id % 8)));
  p.insert(p.end(), values.begin(), values.end());
  return p;
}

// Feeds a 0x29 reply and returns the image delivered with EvtParameterSet.
Image Read(ProtocolContext* c, const Bytes& payload) {
  // Events left from an earlier call would break the count below.
  Events().clear();
  Feed(c, UnitFrame(Message(0xA0, 0x29, 7, payload)));
  EXPECT_EQ(Events().size(), 1u);
  // EXPECT does not stop the function, so leave here before Events()[0] is read from an empty
  // list.
  if (Events().size() != 1) return {};
  EXPECT_EQ(Events()[0].code, EvtParameterSet);
  EXPECT_EQ(Events()[0].length, kn::kParameterImageSize);
  return Events()[0].data;
}

// The payload of the 0x33 message built from image, or nothing when refused.
std::optional<Bytes> Write(ProtocolContext* c, const Image& image, int command = CmdWriteParameters) {
  FrameDescriptor* d = ProtocolBuildCommand(c, command, image.data());
  // Refused is not the same as empty: a write with no items still builds a frame, and then the
  // result is an empty payload.
  if (d->length == 0) return std::nullopt;
  Bytes raw = Unescape(d->bytes, d->length);
  EXPECT_EQ(raw[1], 0x33);
  EXPECT_EQ(kn::Crc16Xmodem(raw.data(), raw.size() - 2), kn::Get16(raw.data() + raw.size() - 2));
  // Six head bytes come first (header, type, four id bytes) and the two CRC bytes last; what lies
  // between is the payload.
  return Bytes(raw.begin() + 6, raw.end() - 2);
}

// Bits and values are independent: a value without its bit, or a bit without its value, is a case
// some tests need. Offsets are not checked, so each value must end inside the image.
Image ImageWith(std::initializer_list<int> bits, const std::map<int, Bytes>& values = {}) {
  Image im(kn::kParameterImageSize, 0);
  for (int b : bits) kn::SetPresenceBit(im.data(), b);
  for (const auto& [offset, bytes] : values) std::copy(bytes.begin(), bytes.end(), im.begin() + offset);
  return im;
}

// Both ends are included.
std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int b = first; b <= last; ++b) v.push_back(b);
  return v;
}

// One parameter of each kind of rule: its reply value, the image it gives, and the write item
// that image gives back.
struct ParamCase {
  const char* name;
  int id;
  Bytes reply;
  std::map<int, Bytes> image;
  std::vector<int> bits;
  Bytes write;
};

// The cases must stay in ascending id order, with no id twice, because the whole-reply test joins
// their replies and writes as they stand. Their image bytes must not overlap either, since that
// test merges the images with OR.
std::vector<ParamCase> Cases() {
  // For id 5: the reader steps over all 40 bytes but keeps the 32 that fit the field, and the
  // writer sends 31 of them (length 1f).
  const Bytes z40(40, 'z');
  // Fills its 32-byte field to the last byte, so there is no zero to end the text and the field
  // size has to bound it.
  const Bytes full32 = Seq(32, 0x41);
  const Bytes key = Seq(16, 0x80);
  const Bytes pair = Hex("01 02 03 04 f1 f2 f3 f4");
  const Bytes block60 = Seq(60, 0x60);
  // Id 62 traced: 0a is ten elements, ff 02 marks 0-7 and 9 as present, and 0f 00 turns 0-3 off.
  // The image gets the count, then 0 for 0-3, 1 for 4-7, 0 for the absent 8 and 1 for 9. The write
  // sends a bitmap of the elements that are not on, 0-3 and 8, hence 0f 01.
  return {
      {"flag text: non-zero flag fills four bytes",
       1,
       Hex("05"),
       {{160, Hex("01 01 01 01")}},
       {0},
       Hex("01 04 01 01 01 01")},
      {"two texts after a zero byte",
       2,
       Cat({Hex("04"), Txt("1234"), Hex("08"), Txt("ABCDEFGH")}),
       {{168, Txt("1234")}, {176, Txt("ABCDEFGH")}},
       {1, 2},
       Cat({Hex("02 00 04 08"), Txt("1234ABCDEFGH")})},
      {"flag text: zero flag", 3, Hex("00"), {}, {3}, Hex("03 00")},
      {"u8", 4, Hex("07"), {{475, Hex("07")}}, {4}, Hex("04 07")},
      {"three texts: cut to the field on read, to the limit on write",
       5,
       Cat({Hex("03"), Txt("abc"), Hex("28"), z40, Hex("00")}),
       {{476, Txt("abc")}, {676, Bytes(32, 'z')}},
       {5, 6, 7},
       Cat({Hex("05 03 1f 00"), Txt("abc"), Bytes(31, 'z')})},
      {"two halves",
       6,
       Cat({Hex("02"), Txt("hi"), Hex("01"), Txt("A"), Hex("34 12 78 56")}),
       {{804, Txt("hi")}, {868, Txt("A")}, {932, Hex("34 12")}, {934, Hex("78 56")}},
       Range(11, 14),
       Cat({Hex("06 00 02 34 12"), Txt("hi"), Hex("06 01 01 78 56"), Txt("A")})},
      {"u16", 7, Hex("34 12"), {{936, Hex("34 12")}}, {15}, Hex("07 34 12")},
      {"u8 and u16", 11, Hex("05 3c 00"), {{950, Hex("05")}, {948, Hex("3c 00")}}, {20, 21}, Hex("0b 05 3c 00")},
      {"u8 stored as 0/1", 15, Hex("05"), {{960, Hex("01")}}, {25}, Hex("0f 01")},
      {"text that fills its field", 20, Cat({Hex("20"), full32}), {{980, full32}}, {31}, Cat({Hex("14 20"), full32})},
      {"element list: more bytes than elements",
       31,
       Hex("06 01 00 01 00 01 01"),
       {{1107, Hex("01 00 01 00")}},
       Range(35, 38),
       Hex("1f 01 01 1f 02 00 1f 03 01 1f 04 00")},
      {"sub-field mask", 48, Hex("05 81"), {{208, Hex("81")}}, {43, 45}, Hex("30 81")},
      {"on/off list",
       62,
       Hex("0a ff 02 0f 00"),
       {{211, Hex("0a 00 00 00 00 01 01 01 01 00 01")}},
       {122, 123, 124, 125, 126, 127, 128, 129, 131},
       Cat({Hex("3e 0f 01"), Bytes(14, 0)})},
      {"singles then a list",
       63,
       Hex("0a 0b 0c 0d 0e 02 21 22"),
       {{1127, Hex("0e 0a 21 22 00 00 0c 0d 0b")}},
       {56, 57, 58, 59, 61, 62},
       Hex("3f 0a 0b 21 22 00 00 0c 0d 0e")},
      {"fixed list: more bytes than elements",
       64,
       Hex("05 01 00 01 01 01"),
       {{1119, Hex("01 00 01")}},
       {65, 66, 67},
       Hex("40 01 00 01")},
      {"text per bit",
       85,
       Cat({Hex("02"), Txt("ab"), Hex("00 03"), Txt("xyz")}),
       {{1028, Txt("ab")}, {1060, Txt("xyz")}},
       {79, 80, 81},
       Cat({Hex("55 01 02"), Txt("ab"), Hex("55 02 00 55 03 03"), Txt("xyz")})},
      {"16 raw bytes", 116, key, {{192, key}}, {94}, Cat({Hex("74"), key})},
      {"element list",
       166,
       Hex("03 07 08 09"),
       {{1425, Hex("07 08 09")}},
       {322, 323, 324},
       Hex("a6 01 07 a6 02 08 a6 03 09")},
      {"three texts and a u16",
       180,
       Cat({Hex("01"), Txt("a"), Hex("01"), Txt("b"), Hex("01"), Txt("c"), Hex("22 11")}),
       {{1160, Txt("a")}, {1224, Txt("b")}, {1256, Txt("c")}, {1322, Hex("22 11")}},
       Range(222, 225),
       Cat({Hex("b4 01 01 01 22 11"), Txt("abc")})},
      {"not decoded", 198, {}, {}, {}, {}},
      {"two u32", 204, pair, {{1356, pair}}, Range(259, 287), Cat({Hex("cc"), pair})},
      {"60 raw bytes", 206, block60, {{1364, block60}}, Range(289, 320), Cat({Hex("ce"), block60})},
  };
}

Image Expected(const ParamCase& k) {
  Image im = ImageWith({}, k.image);
  for (int b : k.bits) kn::SetPresenceBit(im.data(), b);
  return im;
}

}  // namespace

TEST(ParameterImage, EachKindOfRuleReadsAndWritesBack) {
  for (const ParamCase& k : Cases()) {
    SCOPED_TRACE(k.name);
    ContextPtr c;
    Image im = Read(c, Reply({k.id}, k.reply));
    EXPECT_EQ(ToHex(im), ToHex(Expected(k))) << "every byte outside the parameter stays zero";
    // Writes from the image just read, not from the expected one, so this is a true round trip.
    auto w = Write(c, im);
    ASSERT_TRUE(w);
    EXPECT_EQ(ToHex(*w), ToHex(k.write));
  }
}

TEST(ParameterImage, WholeReplySurvivesDecodeEditEncode) {
  // All cases in one reply, in ascending id order: each value must start where the previous
  // one ended.
  Bytes values, writes;
  Image expected(kn::kParameterImageSize, 0);
  std::vector<int> ids;
  for (const ParamCase& k : Cases()) {
    values.insert(values.end(), k.reply.begin(), k.reply.end());
    writes.insert(writes.end(), k.write.begin(), k.write.end());
    Image one = Expected(k);
    // OR, because presence bits of different cases share bytes; a plain copy would wipe those
    // already merged.
    for (int i = 0; i < kn::kParameterImageSize; ++i) expected[i] |= one[i];
  }
  Bytes payload(1 + kn::kIdBitmapBytes, 0);
  payload[0] = 0xFF;
  // The bitmap is set by hand here, as Reply takes a fixed list of ids.
  for (const ParamCase& k : Cases()) payload[1 + k.id / 8] = uint8_t(payload[1 + k.id / 8] | (1 << (k.id % 8)));
  payload.insert(payload.end(), values.begin(), values.end());

  ContextPtr c;
  Image im = Read(c, payload);
  EXPECT_EQ(ToHex(im), ToHex(expected));
  auto w = Write(c, im);
  ASSERT_TRUE(w);
  EXPECT_EQ(ToHex(*w), ToHex(writes));
  // The bench command must give the same payload from the same image.
  auto bench = Write(c, im, CmdBenchWriteParameters);
  ASSERT_TRUE(bench);
  EXPECT_EQ(*bench, *w);

  // Edit one value: only its item changes.
  kn::Put16(im.data() + 936, 0xBEEF);
  auto edited = Write(c, im);
  ASSERT_TRUE(edited);
  Bytes expectedEdit = writes;
  const Bytes before = Hex("07 34 12"), after = Hex("07 ef be");
  auto at = std::search(expectedEdit.begin(), expectedEdit.end(), before.begin(), before.end());
  ASSERT_NE(at, expectedEdit.end());
  std::copy(after.begin(), after.end(), at);
  EXPECT_EQ(ToHex(*edited), ToHex(expectedEdit));
}

TEST(ParameterImage, OnlyId4GivesPresenceByteAndValue) {
  ContextPtr c;
  Image im = Read(c, Reply({4}, Hex("2a")));
  Image expected(kn::kParameterImageSize, 0);
  // Presence bits count from the lowest bit of byte 0, so bit 4 is 0x10.
  expected[0] = 0x10;
  expected[475] = 0x2a;
  EXPECT_EQ(im, expected);
}

TEST(ParameterImage, IdsOutsideTheTableAndWithoutFieldConsumeNothing) {
  ContextPtr c;
  // 0 and 207 are ignored; 23 has no field: the byte after the bitmap is still id 4's.
  Image im = Read(c, Reply({0, 4, 23, 207, 255}, Hex("2a")));
  EXPECT_EQ(im, Read(c, Reply({4}, Hex("2a"))));
}

TEST(ParameterImage, OtherSubCodesDeliverNoData) {
  ContextPtr c;
  // The sub-code is not 0xFF in the first payload and is absent in the second. The event still
  // comes, with a null pointer and length 0, so a receiver has to test the pointer before using
  // it.
  for (const Bytes& payload : {Hex("01 00 00"), Bytes{}}) {
    Events().clear();
    Feed(c, UnitFrame(Message(0xA0, 0x29, 7, payload)));
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].code, EvtParameterSet);
    EXPECT_TRUE(Events()[0].isNull);
    EXPECT_EQ(Events()[0].length, 0);
  }
}

TEST(ParameterImage, TruncatedReplyKeepsTheIdsBeforeTheCut) {
  struct Case {
    const char* name;
    Bytes payload;
  };
  // Decoding ends at the first value that does not fit, and that id leaves neither bytes nor bits.
  // Id 7 needs two bytes and finds one; the text of id 20 claims ten and finds three; 16 elements
  // of id 62 need two bitmaps of two bytes each and find three bytes. Id 4 comes first in each
  // reply and survives.
  const Case cases[] = {
      {"u16 cut, and a u8 id after it would fit the rest", Reply({4, 7, 15}, Hex("2a 34"))},
      {"text runs past the end", Reply({4, 20, 86}, Hex("2a 0a 41 42 43"))},
      {"list runs past the end", Reply({4, 31}, Hex("2a 04 01 01"))},
      {"on/off bitmaps cut", Reply({4, 62}, Hex("2a 10 ff ff ff"))},
      {"singles of 63 cut", Reply({4, 63}, Hex("2a 01 02 03"))},
      {"length byte missing", Reply({4, 5}, Hex("2a"))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ContextPtr c;
    Image im = Read(c, k.payload);
    EXPECT_EQ(ToHex(im), ToHex(ImageWith({4}, {{475, Hex("2a")}})));
  }
  // The 0x10 would mark id 4, but no id is taken from an incomplete bitmap.
  ContextPtr c;
  // A bitmap cut short gives an empty image, still delivered.
  EXPECT_EQ(Read(c, Hex("ff 10")), Image(kn::kParameterImageSize, 0));
}

TEST(ParameterImage, Id63PresenceFollowsCapabilities) {
  struct Case {
    uint8_t cap5, cap6;
    std::vector<int> bits;
  };
  // A set fifth capability takes away bits 56, 57 and 59, and a set sixth one adds bit 60. Bit 58
  // and the list element's bit 61 are there in all four cases.
  const Case cases[] = {
      {0, 0, {56, 57, 58, 59, 61}},
      {1, 0, {58, 61}},
      {0, 1, {56, 57, 58, 59, 60, 61}},
      {1, 1, {58, 60, 61}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.cap5) << int(k.cap6));
    ContextPtr c;
    c->capability[4] = k.cap5;
    c->capability[5] = k.cap6;
    Image im = Read(c, Reply({63}, Hex("0a 0b 0c 0d 0e 01 21")));
    std::vector<int> got;
    // Goes through all 336 presence bits, so a stray bit of another id shows as well.
    for (int b = 0; b < 42 * 8; ++b)
      if (kn::HasPresenceBit(im.data(), b)) got.push_back(b);
    EXPECT_EQ(got, k.bits);
    // The bytes are stored whatever the capabilities say. The image order differs from the reply:
    // the fifth single comes first, then the first, four list bytes, the third, the fourth and the
    // second.
    EXPECT_EQ(ToHex(im.data() + 1127, 9), "0e 0a 21 00 00 00 0c 0d 0b");
  }
  // Six list bytes but four elements: bits 65 and on belong to id 64 and stay clear.
  ContextPtr c;
  Image im = Read(c, Reply({63}, Hex("0a 0b 0c 0d 0e 06 21 22 23 24 25 26")));
  for (int b = 61; b <= 64; ++b) EXPECT_TRUE(kn::HasPresenceBit(im.data(), b)) << b;
  EXPECT_FALSE(kn::HasPresenceBit(im.data(), 65));
  EXPECT_EQ(ToHex(im.data() + 1129, 4), "21 22 23 24");
  EXPECT_EQ(im[1119], 0) << "the extra list bytes are skipped, not stored";
}

TEST(ParameterImage, OnOffListOf110KeepsTheFirst102) {
  ContextPtr c;
  // 110 elements, all present; element i is off when i is odd.
  Bytes present(14, 0xFF), off(14, 0xAA);
  Image im = Read(c, Reply({62}, Cat({Hex("6e"), present, off})));
  // The count is kept as received, although fewer elements are stored.
  EXPECT_EQ(im[211], 110);
  for (int i = 0; i < 110; ++i) {
    SCOPED_TRACE(i);
    // The presence bits lie in two runs: elements 0-87 use bits 122-209 and elements 88-101 use
    // 242-255. Bits in between, such as 222 and 238, belong to other ids.
    const int bit = i < 88 ? 122 + i : 242 + i - 88;
    if (i < 102) {
      EXPECT_TRUE(kn::HasPresenceBit(im.data(), bit));
      EXPECT_EQ(im[212 + i], i % 2 ? 0 : 1);
    } else {
      EXPECT_EQ(im[212 + i], 0);
    }
  }
  for (int b = 256; b < 42 * 8; ++b) EXPECT_FALSE(kn::HasPresenceBit(im.data(), b)) << "no bit beyond element 101";
  // Twelve bytes aa cover elements 0-95. The next byte has the odd ones from 97 to 103 plus 102,
  // which makes ea; 3f is 104-109, and the last two of the sixteen bitmap bytes stay zero.
  auto w = Write(c, im);
  ASSERT_TRUE(w);
  // Off bits for every element below the count that is not on: the odd ones and 102-109.
  EXPECT_EQ(ToHex(*w), "3e aa aa aa aa aa aa aa aa aa aa aa aa ea 3f 00 00");
}

TEST(ParameterImage, WriteItemsFollowTheirOwnPresenceBits) {
  struct Case {
    const char* name;
    Image image;
    Bytes write;
  };
  // The text runs eight bytes past its field with no zero in between, so the writer must stop at
  // the field size.
  Image longText = ImageWith({31});
  std::fill(longText.begin() + 980, longText.begin() + 1020, 'T');  // 40 bytes into a 32-byte field
  Image flagsBack = ImageWith({0}, {{160, Hex("01 01 01 01")}});
  // Some cases put a neighbour's value in the image without its bit, and it must not be sent: with
  // bit 14 alone, id 6 gives its second half 'q' but not 'p'. List items are numbered from 1, so
  // bit 37, the third of 35-38, gives 1f 03. In the last case bits 19, 15 and 1 belong to ids 84,
  // 7 and 2, and the items go out as 2, 7, 84.
  const Case cases[] = {
      {"bit 3 alone sends id 3's text", ImageWith({3}, {{184, Txt("12345678")}, {176, Txt("x")}}),
       Cat({Hex("03 08"), Txt("12345678")})},
      {"a 40-byte text goes out with its first 32", longText, Cat({Hex("14 20"), Bytes(32, 'T')})},
      {"read-back flag goes out as four 0x01", flagsBack, Hex("01 04 01 01 01 01")},
      {"second half of id 6 alone", ImageWith({14}, {{868, Txt("q")}, {934, Hex("05 00")}, {804, Txt("p")}}),
       Hex("06 01 01 05 00 71")},
      {"one element of id 31", ImageWith({37}, {{1107, Hex("01 02 03 04")}}), Hex("1f 03 03")},
      {"one bit of id 63 sends all nine bytes", ImageWith({64}, {{1127, Seq(9, 1)}}),
       Hex("3f 02 09 03 04 05 06 07 08 01")},
      {"id 198 is its id alone", ImageWith({238}), Hex("c6")},
      {"id 62 with no count sends nothing", ImageWith({122}), {}},
      {"id 62 marks beyond the count send nothing", ImageWith({130}, {{211, Hex("05")}}), {}},
      {"id 62 element below the count", ImageWith({124}, {{211, Hex("03")}, {212, Hex("01 00 01")}}),
       Cat({Hex("3e 02"), Bytes(15, 0)})},
      {"one bit of id 204", ImageWith({270}, {{1356, Seq(8, 1)}}), Cat({Hex("cc"), Seq(8, 1)})},
      {"ascending id order, not bit order", ImageWith({19, 15, 1}, {{1092, Hex("01 02")}}),
       Hex("02 00 00 00 07 00 00 54 01 02")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ContextPtr c;
    auto w = Write(c, k.image);
    ASSERT_TRUE(w);
    EXPECT_EQ(ToHex(*w), ToHex(k.write));
  }
}

TEST(ParameterImage, WriteThatJustFitsAndOneByteMore) {
  ContextPtr c;
  // Every presence bit set, texts empty: a big write that leaves room for one more text.
  Image im(kn::kParameterImageSize, 0);
  // With all bits set the length bytes of the texts are already in the base write, so each
  // character added below costs exactly one payload byte.
  for (int b = 0; b < 333; ++b) kn::SetPresenceBit(im.data(), b);
  im[211] = 102;
  auto base = Write(c, im);
  ASSERT_TRUE(base);
  // Fill texts (ids 5, 117, 6, 180) until the payload is exactly 1016 bytes (1022 with the head).
  int room = kn::kMaxPayload - int(base->size());
  ASSERT_GT(room, 0);
  // Offset and write limit of each text; the limit can be less than the field, as with 31 for the
  // 32-byte field at 676.
  const std::pair<int, int> texts[] = {{476, 99}, {676, 31}, {740, 31},  {576, 99},  {708, 31}, {772, 31},
                                       {804, 63}, {868, 63}, {1160, 63}, {1224, 31}, {1256, 63}};
  int grow = -1;  // a text with room for one more byte
  for (auto [offset, limit] : texts) {
    const int n = std::min(room, limit);
    std::fill(im.begin() + offset, im.begin() + offset + n, 'x');
    room -= n;
    // The first text not filled to its limit gives the spot for the extra byte; later texts get n
    // = 0 and stay empty.
    if (n < limit && grow < 0) grow = offset + n;
  }
  // Both checks guard the setup: the texts must have been able to take up all the room, and one
  // must still accept a byte.
  ASSERT_EQ(room, 0);
  ASSERT_GE(grow, 0);
  FrameDescriptor* d = ProtocolBuildCommand(c, CmdWriteParameters, im.data());
  ASSERT_GT(d->length, 0);
  EXPECT_EQ(Unescape(d->bytes, d->length).size(), 1024u) << "1022-byte message and its CRC";

  // One byte more in a text that still has room: the whole write is refused.
  im[size_t(grow)] = 'y';
  // Refused as a whole, not cut short, for both write commands.
  EXPECT_EQ(ProtocolBuildCommand(c, CmdWriteParameters, im.data())->length, 0);
  EXPECT_EQ(ProtocolBuildCommand(c, CmdBenchWriteParameters, im.data())->length, 0);

  // A fully marked image with every text at its limit is far too long.
  Image full(kn::kParameterImageSize, 'w');
  std::fill(full.begin(), full.begin() + 42, 0xFF);
  EXPECT_EQ(ProtocolBuildCommand(c, CmdWriteParameters, full.data())->length, 0);
}
