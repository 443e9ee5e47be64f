// File download: image, chunks, addresses, the frame-length rule, progress and cancelling.
#include "legacy/qlp_protocol/download.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/bytes.h"
#include "common/crc16.h"
#include "legacy/qlp_protocol/file_io.h"
#include "qlp_files/portable/frame_recorder.h"
#include "qlp_files/portable/gsd_fixture.h"

using namespace qlp_test;

namespace {

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(0x20 + i % 200);
  return v;
}

TEST(Download, ChunkSizeAndAddresses) {
  const struct {
    int32_t kind;
    uint32_t size;
  } sizes[] = {{1, 800}, {3, 800}, {2, 500}, {6, 100}, {4, 400}, {5, 400}, {7, 400}, {0, 400}, {9, 400}};
  for (const auto& c : sizes) EXPECT_EQ(kn::ChunkSizeForKind(c.kind), c.size) << c.kind;
  const struct {
    uint8_t type;
    bool layout;
    uint32_t at0, at800;
  } addresses[] = {
      {1, true, 0x2000000, 0x2000320}, {1, false, 0x2E0000, 0x2E0320}, {2, true, 0, 800}, {2, false, 0, 800},
      {4, true, 0x1000000, 0x1000320}, {4, false, 0x20000, 0x20320}};
  for (const auto& c : addresses) {
    EXPECT_EQ(kn::DownloadAddress(c.type, c.layout, 0), c.at0);
    EXPECT_EQ(kn::DownloadAddress(c.type, c.layout, 800), c.at800);
  }
  EXPECT_EQ(kn::PaddedDownloadSize(1001), 1004u);
  EXPECT_EQ(kn::PaddedDownloadSize(1004), 1004u);
  EXPECT_EQ(kn::PaddedDownloadSize(0xFFFFFFFC), 0xFFFFFFFCu);
  EXPECT_EQ(kn::PaddedDownloadSize(0xFFFFFFFD), 0u);  // would not fit the frames' u32
  EXPECT_EQ(kn::PaddedDownloadSize(0), 0u);
}

TEST(Download, A1001ByteFileOnASerialLink) {
  FrameRecorder w;
  kn::FileDownload d;
  const std::vector<uint8_t> file = Pattern(1001);
  ASSERT_EQ(d.StartImage(file, 2, 7, 1, true, w), 0);
  ASSERT_EQ(w.frames.size(), 1u);
  EXPECT_EQ(w.frames[0].key, kn::kKeyDownloadStart);
  EXPECT_EQ(w.frames[0].command, '9');
  EXPECT_EQ(w.frames[0].payload, (std::vector<uint8_t>{0xEC, 0x03, 0, 0, 2}));
  EXPECT_EQ(d.Type(), 2);

  kn::DownloadReply r = d.OnAckStart(w);
  EXPECT_EQ(r.event, 4);
  EXPECT_EQ(r.value, 1004u);
  ASSERT_EQ(w.frames.size(), 2u);
  const QueuedFrame& c1 = w.frames[1];
  EXPECT_EQ(c1.key, kn::kKeyDownloadChunk);
  EXPECT_EQ(kn::Get32(&c1.payload[0]), 0u);
  EXPECT_EQ(kn::Get16(&c1.payload[4]), 800u);
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 800, c1.payload.begin() + 6));

  r = d.OnAckChunk(c1.crc, w);
  EXPECT_TRUE(r.completes);
  EXPECT_EQ(r.event, 5);
  EXPECT_EQ(r.value, 800u);
  const QueuedFrame& c2 = w.frames[2];
  EXPECT_EQ(kn::Get32(&c2.payload[0]), 800u);
  ASSERT_EQ(kn::Get16(&c2.payload[4]), 204u);
  EXPECT_TRUE(std::equal(file.begin() + 800, file.end(), c2.payload.begin() + 6));
  EXPECT_EQ(std::vector<uint8_t>(c2.payload.end() - 3, c2.payload.end()), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));

  r = d.OnAckChunk(c2.crc, w);
  EXPECT_EQ(r.event, 5);
  EXPECT_EQ(r.value, 1004u);
  const QueuedFrame& end = w.frames[3];
  EXPECT_EQ(end.key, kn::kKeyDownloadEnd);
  std::vector<uint8_t> padded = file;
  padded.insert(padded.end(), 3, 0xFF);
  const uint16_t crc = kn::Crc16Xmodem(padded.data(), padded.size());
  EXPECT_EQ(end.payload, (std::vector<uint8_t>{uint8_t(crc), uint8_t(crc >> 8), 2, 7, 0xEC, 0x03, 0, 0}));

  r = d.OnAckEnd();
  EXPECT_EQ(r.event, 6);
  EXPECT_FALSE(d.Active());
  EXPECT_EQ(d.Type(), 0);
  EXPECT_FALSE(w.builtUnlocked);
}

TEST(Download, ChunkSizesFollowTheLinkKindAndTheMemoryLayout) {
  FrameRecorder w;
  kn::FileDownload d;
  ASSERT_EQ(d.StartImage(Pattern(1000), 1, 0, 4, false, w), 0);
  d.OnAckStart(w);
  EXPECT_EQ(kn::Get32(&w.frames[1].payload[0]), 0x2E0000u);
  EXPECT_EQ(kn::Get16(&w.frames[1].payload[4]), 400u);
  d.OnAckChunk(w.frames[1].crc, w);
  EXPECT_EQ(kn::Get32(&w.frames[2].payload[0]), 0x2E0000u + 400);
}

TEST(Download, AckWithAnotherCrcIsIgnoredAndCancelStopsAtTheNextChunk) {
  FrameRecorder w;
  kn::FileDownload d;
  ASSERT_EQ(d.StartImage(Pattern(4000), 2, 0, 1, true, w), 0);
  d.OnAckStart(w);
  const size_t sent = w.frames.size();
  kn::DownloadReply r = d.OnAckChunk(uint16_t(w.frames.back().crc + 1), w);
  EXPECT_FALSE(r.completes);
  EXPECT_EQ(r.event, -1);
  EXPECT_EQ(w.frames.size(), sent);

  d.Cancel();
  r = d.OnAckChunk(w.frames.back().crc, w);
  EXPECT_EQ(r.event, 40);
  EXPECT_EQ(w.frames.size(), sent);  // no end frame, nothing more
  EXPECT_FALSE(d.Active());
  // A new start clears the cancel.
  ASSERT_EQ(d.StartImage(Pattern(8), 2, 0, 1, true, w), 0);
  d.OnAckStart(w);
  EXPECT_EQ(d.OnAckChunk(w.frames.back().crc, w).event, 5);
  EXPECT_EQ(w.frames.back().key, kn::kKeyDownloadEnd);
}

TEST(Download, NakAndANewStartEndTheRunningDownload) {
  FrameRecorder w;
  kn::FileDownload d;
  ASSERT_EQ(d.StartImage(Pattern(2000), 2, 0, 1, true, w), 0);
  d.OnAckStart(w);
  const uint16_t oldChunk = w.frames.back().crc;
  ASSERT_EQ(d.StartImage(Pattern(100), 4, 0, 1, true, w), 0);
  EXPECT_EQ(d.Type(), 4);
  EXPECT_EQ(d.PaddedSize(), 100u);
  EXPECT_FALSE(d.OnAckChunk(oldChunk, w).completes);
  d.OnNak();
  EXPECT_FALSE(d.Active());
  EXPECT_EQ(d.OnAckStart(w).event, -1);  // a late ACK after the NAK sends nothing
}

TEST(Download, FilesThatAreRefused) {
  FrameRecorder w;
  kn::FileDownload d;
  const std::u16string dir = Scratch("download");
  const std::u16string empty = dir + u"empty.bin", good = dir + u"good.bin";
  ASSERT_TRUE(kn::WriteFileAside(empty, nullptr, 0));
  const auto data = Pattern(10);
  ASSERT_TRUE(kn::WriteFileAside(good, data.data(), data.size()));
  std::u16string unterminated(260, u'x');
  const std::u16string missing = dir + u"missing.bin";
  EXPECT_EQ(d.Start(missing.c_str(), 2, 0, 1, true, w), kn::kErrDownloadFile);
  EXPECT_EQ(d.Start(empty.c_str(), 2, 0, 1, true, w), kn::kErrDownloadFile);
  EXPECT_EQ(d.Start(nullptr, 2, 0, 1, true, w), kn::kErrDownloadFile);
  EXPECT_EQ(d.Start(unterminated.data(), 2, 0, 1, true, w), kn::kErrDownloadFile);
  for (uint8_t type : {0, 3, 5, 255}) EXPECT_EQ(d.Start(good.c_str(), type, 0, 1, true, w), kn::kErrDownloadFile);
  EXPECT_TRUE(w.frames.empty());
  EXPECT_EQ(d.Start(good.c_str(), 2, 0, 1, true, w), 0);
  // The image was read at the start: the file going away changes nothing.
  ASSERT_TRUE(kn::RemoveFileW(good));
  d.OnAckStart(w);
  ASSERT_EQ(w.frames.size(), 2u);
  EXPECT_EQ(kn::Get16(&w.frames[1].payload[4]), 12u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), w.frames[1].payload.begin() + 6));
}

// Chunks of bytes that all need escaping: the framed frame must stay within 1277 bytes and
// still carry the plain bytes of the image, encrypted or not.
TEST(Download, EscapedChunksAreShortenedToFit) {
  for (bool encrypt : {false, true}) {
    SCOPED_TRACE(encrypt ? "encrypted" : "plain");
    FrameRecorder w(encrypt);
    kn::FileDownload d;
    const std::vector<uint8_t> image(2400, 0x10);
    ASSERT_EQ(d.StartImage(image, 2, 0, 1, true, w), 0);
    d.OnAckStart(w);
    uint32_t offset = 0;
    while (w.frames.back().key == kn::kKeyDownloadChunk) {
      const QueuedFrame& c = w.frames.back();
      EXPECT_LE(c.framed.size(), 1277u);
      ASSERT_GE(c.payload.size(), 6u);
      EXPECT_EQ(kn::Get32(&c.payload[0]), offset);
      const uint16_t n = kn::Get16(&c.payload[4]);
      ASSERT_EQ(c.payload.size(), 6u + n);
      EXPECT_GT(n, 400u);
      EXPECT_EQ(n % 4, 0);
      EXPECT_TRUE(std::all_of(c.payload.begin() + 6, c.payload.end(), [](uint8_t b) { return b == 0x10; }));
      offset += n;
      EXPECT_EQ(d.OnAckChunk(c.crc, w).value, offset);
    }
    EXPECT_EQ(offset, 2400u);
  }
}

TEST(Download, ChunkFrameRuleOnItsOwn) {
  FrameRecorder w;
  const std::vector<uint8_t> data(800, 0x10);
  std::vector<uint8_t> whole(6, 0);
  kn::Put16(&whole[4], 800);
  Append(&whole, data);
  const int first = w.Encode(':', whole.data(), whole.size());
  ASSERT_GT(first, 1600);
  w.encodes = 0;
  size_t n = 800;
  const int framed = kn::BuildChunkFrame(w, ':', 0, data.data(), &n);
  EXPECT_EQ(w.encodes, 2);  // built once more, shorter by the words past the limit
  EXPECT_EQ(n, 800u - size_t(first - 1274) / 4 * 4);
  EXPECT_LE(framed, 1277);
  std::vector<uint8_t> plain(800, 0x20);
  n = 800;
  w.encodes = 0;
  kn::BuildChunkFrame(w, ':', 0, plain.data(), &n);
  EXPECT_EQ(n, 800u);
  EXPECT_EQ(w.encodes, 1);
}

}  // namespace
