// Reading the recorder settings: every field, and replies cut at and inside each field.
#include "legacy/console/dvr/dvr_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.h"

using konsol::DvrSettings;

namespace {

// Builds settings replies in memory and checks which fields ParseDvrSettings reads from them.
// Image starts with four bytes for the length word; its adders append a field and record where it
// ends and which row it belongs to. Cut returns a copy with the length word filled in and every
// byte still in place. From the recorded ends and rows the cut test works out the mask the parser
// should return, one bit per row.
struct Image {
  std::vector<uint8_t> bytes = {0, 0, 0, 0};
  std::vector<size_t> ends;  // where each field ends, in row-bit order of reading
  std::vector<int> rows;
  void Add(int row, std::vector<uint8_t> field) {
    bytes.insert(bytes.end(), field.begin(), field.end());
    ends.push_back(bytes.size());
    rows.push_back(row);
  }
  void Num(int row, uint32_t v, int size) {
    std::vector<uint8_t> f(static_cast<size_t>(size));
    // Low byte first: 640 in two bytes becomes 0x80, 0x02.
    for (int i = 0; i < size; ++i) f[size_t(i)] = uint8_t(v >> (8 * i));
    Add(row, f);
  }
  void Text(int row, const std::string& s) {
    // The length goes in one byte, so a text may have at most 255 characters; the longest here has
    // 200.
    std::vector<uint8_t> f = {uint8_t(s.size())};
    f.insert(f.end(), s.begin(), s.end());
    Add(row, f);
  }
  std::vector<uint8_t> Cut(size_t length) const {
    std::vector<uint8_t> b = bytes;
    kn::Put32(b.data(), uint32_t(length));
    return b;
  }
};

Image Full() {
  Image im;
  im.Num(konsol::kDvrRowWidth, 640, 2);
  im.Num(konsol::kDvrRowHeight, 480, 2);
  im.Num(konsol::kDvrRowCameraType, 1, 1);
  im.Num(konsol::kDvrRowFrameRate, 25, 1);
  im.Text(konsol::kDvrRowIp, "10.0.0.7");
  im.Num(konsol::kDvrRowPort, 0x12345678, 4);  // the low 16 bits kept
  im.Num(konsol::kDvrRowBitrate, uint32_t(-5), 4);
  // The last character is the single byte 0xE9, which must come back as U+00E9 through the Latin-1
  // code page.
  for (int i = 0; i < 4; ++i) im.Text(konsol::kDvrRowFolder0 + i, "/sd/f" + std::to_string(i) + "\xE9");
  im.Num(konsol::kDvrRowDuration, 300, 4);
  // Gives 0, 1, 0 and 3; the last is neither off nor on and must be kept unchanged.
  for (int i = 0; i < 4; ++i) im.Num(konsol::kDvrRowStreaming + i, uint32_t(i % 2 + 2 * (i == 3)), 1);
  return im;
}

TEST(DvrSettings, EveryField) {
  const Image im = Full();
  const auto data = im.Cut(im.bytes.size());
  DvrSettings s = {};
  EXPECT_EQ(konsol::ParseDvrSettings(data.data(), data.size(), kn::Latin1CodePage(), &s), 0xFFFFu);
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.height, 480);
  EXPECT_EQ(s.cameraType, 1);
  EXPECT_EQ(s.frameRate, 25);
  EXPECT_EQ(std::u16string(s.ip), u"10.0.0.7");
  EXPECT_EQ(s.port, 0x5678);
  EXPECT_EQ(s.bitrate, -5);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::u16string(s.folders[i]), u"/sd/f" + std::u16string(1, char16_t(u'0' + i)) + u"\u00E9");
  EXPECT_EQ(s.duration, 300);
  EXPECT_EQ(s.streaming, 0);
  EXPECT_EQ(s.recording, 1);
  EXPECT_EQ(s.debug, 0);
  EXPECT_EQ(s.dvrMode, 3);  // shown as it came
}

// Every length word from nothing to the whole record, and the same cuts by the bytes kept: only
// whole fields are read, the rest keep zero.
TEST(DvrSettings, CutAtAndInsideEachField) {
  const Image im = Full();
  // The last two lengths claim more than the 67 bytes passed in, and all fields must still be
  // read.
  for (size_t length = 0; length <= im.bytes.size() + 2; ++length) {
    uint32_t expected = 0;
    // A field counts once its last byte is inside the cut. The IP ends at byte 19, so length 18
    // expects 0xF and length 19 expects 0x1F.
    for (size_t i = 0; i < im.ends.size(); ++i)
      if (im.ends[i] <= length) expected |= 1u << im.rows[i];
    const auto byLength = im.Cut(length);
    DvrSettings s = {};
    EXPECT_EQ(konsol::ParseDvrSettings(byLength.data(), byLength.size(), kn::Latin1CodePage(), &s), expected) << length;
    if (!(expected & (1u << konsol::kDvrRowDvrMode))) {
      EXPECT_EQ(s.dvrMode, 0) << length;
    }
    if (!(expected & (1u << konsol::kDvrRowIp))) {
      EXPECT_EQ(s.ip[0], 0) << length;
    }
    // A length word that claims the whole record over fewer bytes kept.
    const auto byKept = im.Cut(im.bytes.size());
    DvrSettings k = {};
    EXPECT_EQ(konsol::ParseDvrSettings(byKept.data(), std::min(length, byKept.size()), kn::Latin1CodePage(), &k),
              length >= 4 ? expected : 0u)
        << length;
  }
}

TEST(DvrSettings, LongTextsCutAndShorterOnesClearTheOld) {
  Image im;
  im.Num(0, 1, 2);
  im.Num(1, 2, 2);
  im.Num(2, 0, 1);
  im.Num(3, 1, 1);
  im.Text(konsol::kDvrRowIp, std::string(200, 'a'));
  const auto data = im.Cut(im.bytes.size());
  DvrSettings s = {};
  // Filled to the last element, so the terminator found after parsing must have been written by
  // the parser.
  for (auto& c : s.ip) c = u'z';
  ASSERT_EQ(konsol::ParseDvrSettings(data.data(), data.size(), kn::Latin1CodePage(), &s), 0x1Fu);
  EXPECT_EQ(std::u16string(s.ip), std::u16string(63, u'a'));
  EXPECT_EQ(s.port, 0);

  Image shorter;
  for (int i = 0; i < 4; ++i) shorter.Num(i, 0, i < 2 ? 2 : 1);
  shorter.Text(konsol::kDvrRowIp, "b");
  const auto again = shorter.Cut(shorter.bytes.size());
  // Parses into the same struct without clearing it, so the 63 old characters must not show behind
  // the "b".
  ASSERT_EQ(konsol::ParseDvrSettings(again.data(), again.size(), kn::Latin1CodePage(), &s), 0x1Fu);
  EXPECT_EQ(std::u16string(s.ip), u"b");
  EXPECT_EQ(s.ip[63], 0);
}

}  // namespace
