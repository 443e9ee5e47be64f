// Aiding data: the per-report rule, the reply and UBX checks, the time patch and the upload.
#include "legacy/qlp_protocol/agps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/bytes.h"
#include "common/crc16.h"
#include "legacy/qlp_protocol/file_io.h"
#include "qlp_files/portable/frame_recorder.h"
#include "qlp_files/portable/gsd_fixture.h"

using namespace qlp_test;

namespace {

// Wraps a payload as a UBX message of payload + 8 bytes: two sync bytes, class, id, little-endian
// length, payload, two checksum bytes. The checksum covers everything from the class on, so it is
// computed before its own bytes are appended.
std::vector<uint8_t> Ubx(uint8_t cls, uint8_t id, std::vector<uint8_t> payload) {
  std::vector<uint8_t> m = {0xB5, 0x62, cls, id, uint8_t(payload.size()), uint8_t(payload.size() >> 8)};
  Append(&m, payload);
  uint8_t a, b;
  kn::UbxChecksum(m.data() + 2, m.size() - 2, &a, &b);
  m.push_back(a);
  m.push_back(b);
  return m;
}

// An initial position and time message and `extra` messages of ephemeris.
std::vector<uint8_t> AidingFile(int extra = 2) {
  // The first message takes 48 + 8 = 56 bytes and each further one 104 + 8 = 112, so the file has
  // 56 + 112 * extra bytes. The size limits and byte offsets in the tests below build on this.
  std::vector<uint8_t> f = Ubx(0x0B, 0x01, std::vector<uint8_t>(48, 0x11));
  for (int i = 0; i < extra; ++i) {
    const auto e = Ubx(0x0B, 0x31, std::vector<uint8_t>(104, uint8_t(i)));
    Append(&f, e);
  }
  return f;
}

// A negative `declared` stands for the true body size; another value makes the header disagree
// with the body.
std::string Reply(const std::vector<uint8_t>& body, long declared = -1, const char* type = "application/ubx") {
  std::string s = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(declared < 0 ? long(body.size()) : declared) +
                  "\r\nContent-Type: " + type + "\r\n\r\n";
  s.append(body.begin(), body.end());
  return s;
}

// Returns the result of the last piece only, so a reply counts as complete here only if it is so
// when its final bytes arrive.
kn::AidingReply::Result Feed(kn::AidingReply& r, const std::string& s, size_t piece = 100) {
  kn::AidingReply::Result res = kn::AidingReply::kMore;
  for (size_t i = 0; i < s.size(); i += piece)
    res = r.Add(reinterpret_cast<const uint8_t*>(s.data()) + i, std::min(piece, s.size() - i));
  return res;
}

// Arguments are longitude before latitude, for each point in turn.
TEST(Agps, Distance) {
  EXPECT_DOUBLE_EQ(kn::AidingDistance(10, 20, 10, 20), 0);
  // One degree of latitude at the equator: R = 6378137 m there.
  EXPECT_NEAR(kn::AidingDistance(0, 0, 0, 1), 6378137 * 3.14159265 / 180, 1e-6);
  // One degree of longitude at latitude 60: the cosine halves it, and the radius is interpolated
  // between 6356725 m at the pole and 21412 m more at the equator. That gives about 6363862 m and
  // a distance near 55.5 km.
  EXPECT_NEAR(kn::AidingDistance(0, 60, 1, 60), 0.5 * (6356725 + 30 * 21412.0 / 90) * 3.14159265 / 180, 1);
  EXPECT_GT(kn::AidingDistance(-46.6, -23.5, -46.6, -18.0), 500000);  // about 612 km
}

// Builds a report whose request block lies behind the optional blocks that the flags announce.
// `after` counts the bytes from the marker to the end, marker included, and must be at least 1
// because after - 1 is unsigned.
std::vector<uint8_t> Request(uint8_t flags, int32_t lat, int32_t lon, uint8_t marker = '=', size_t after = 5,
                             uint8_t accessories = 0) {
  Report r;
  r.flags = flags;
  r.lat = lat;
  r.lon = lon;
  r.inputs = uint8_t(accessories << 4);
  // Flag bits 1, 4, 8 and 0x10 add 8, 8, 4 and 4 bytes, and bit 2 adds 8 for each accessory. With
  // flags 0x3F and two accessories the marker follows 8 + 16 + 8 + 4 + 4 = 40 bytes. The filler
  // 0xAA differs from the marker, so a parser that skips the wrong amount does not find it.
  size_t before = ((flags & 1) ? 8 : 0) + ((flags & 2) ? 8u * accessories : 0) + ((flags & 4) ? 8 : 0) +
                  ((flags & 8) ? 4 : 0) + ((flags & 0x10) ? 4 : 0);
  r.tail.assign(before, 0xAA);
  r.tail.push_back(marker);
  r.tail.insert(r.tail.end(), after - 1, 0);
  return r.Bytes();
}

std::vector<uint8_t> Cut(std::vector<uint8_t> v, size_t n) {
  v.resize(n);
  return v;
}

TEST(Agps, RequestsInReports) {
  // Coordinates are in millionths of a degree. A position of exactly 0, 0 is treated as no
  // position, while a single zero is accepted. The limit of 180 is inclusive, and the "exactly
  // 180" row shows that it is applied to latitude as well.
  const struct {
    const char* name;
    std::vector<uint8_t> report;
    bool asks;
  } cases[] = {
      {"plain", Request(0x20, -23500000, -46600000), true},
      {"after all blocks", Request(0x3F, 1000000, 2000000, '=', 5, 2), true},
      {"no 0x20 block", Request(0x01, 1000000, 2000000), false},
      {"other marker", Request(0x20, 1000000, 2000000, '>'), false},
      {"four bytes left", Request(0x20, 1000000, 2000000, '=', 4), false},
      {"origin", Request(0x20, 0, 0), false},
      {"latitude only zero", Request(0x20, 0, 1), true},
      {"past 180", Request(0x20, 1000000, 180000001), false},
      {"exactly 180", Request(0x20, -180000000, 180000000), true},
      {"cut before the block", Cut(Request(0x21, 1, 1), 27), false},
      {"22 bytes", Cut(Request(0x20, 1, 1), 22), false},
  };
  for (const auto& c : cases) {
    double lat = 0, lon = 0;
    EXPECT_EQ(kn::ParseAidingRequest(c.report.data(), c.report.size(), &lat, &lon), c.asks) << c.name;
  }
  double lat, lon;
  const auto r = Request(0x20, -23500000, -46600000);
  ASSERT_TRUE(kn::ParseAidingRequest(r.data(), r.size(), &lat, &lon));
  EXPECT_DOUBLE_EQ(lat, -23.5);
  EXPECT_DOUBLE_EQ(lon, -46.6);
}

TEST(Agps, PerReportRule) {
  // (state, distance from the remembered position) -> (state, wake, upload)
  const double near = 0.09, far = 5.5;  // degrees of latitude: ~10 km and ~610 km
  // Distance matters only in two states. Held data is uploaded for a near position and fetched
  // anew for a far one; a running fetch becomes a refetch if the unit has moved far. Wake is set
  // only on leaving idle or held, because in the fetch states the work is already under way. After
  // a stop nothing is remembered, so a late report cannot bring the fetch back.
  const struct {
    uint8_t state;
    double dlat;
    uint8_t next;
    bool remember, wake, upload;
  } cases[] = {
      {kn::kAidingIdle, far, kn::kAidingFetch, true, true, false},
      {kn::kAidingIdle, near, kn::kAidingFetch, true, true, false},
      {kn::kAidingHeld, near, kn::kAidingHeld, true, false, true},
      {kn::kAidingHeld, far, kn::kAidingFetch, true, true, false},
      {kn::kAidingFetch, near, kn::kAidingFetch, true, false, false},
      {kn::kAidingFetch, far, kn::kAidingRefetch, true, false, false},
      {kn::kAidingRefetch, far, kn::kAidingRefetch, true, false, false},
      {kn::kAidingRefetch, near, kn::kAidingRefetch, true, false, false},  // a due refetch stays due
      {kn::kAidingStop, far, kn::kAidingStop, false, false, false},
  };
  for (const auto& c : cases) {
    const kn::AidingStep s = kn::AgpsStep(c.state, -20.0, -46.0, -20.0 + c.dlat, -46.0);
    EXPECT_EQ(s.state, c.next) << int(c.state) << " " << c.dlat;
    EXPECT_EQ(s.remember, c.remember) << int(c.state) << " " << c.dlat;
    EXPECT_EQ(s.wake, c.wake) << int(c.state) << " " << c.dlat;
    EXPECT_EQ(s.upload, c.upload) << int(c.state) << " " << c.dlat;
  }
}

TEST(Agps, TwoFarReportsDuringAFetchFetchTwiceAndUploadOnce) {
  kn::AidingControl c;
  kn::AidingControl::Position where;
  EXPECT_TRUE(c.OnRequest(-23.5, -46.6).wake);
  ASSERT_EQ(c.AfterWait(&where), kn::AidingControl::kFetchNow);
  EXPECT_DOUBLE_EQ(where.lat, -23.5);
  c.OnRequest(-18.0, -46.6);  // 600 km away while the fetch runs
  bool again = false;
  // The data just fetched belongs to the first position, so it is not uploaded; `again` asks for
  // another round with the newer one.
  EXPECT_FALSE(c.FetchEnded(true, &again));
  EXPECT_TRUE(again);
  ASSERT_EQ(c.AfterWait(&where), kn::AidingControl::kFetchNow);
  EXPECT_DOUBLE_EQ(where.lat, -18.0);
  // No far report came during this fetch, so its data fits the remembered position and may be
  // uploaded.
  EXPECT_TRUE(c.FetchEnded(true, &again));
  EXPECT_FALSE(again);
  EXPECT_EQ(c.State(), kn::kAidingHeld);
  // A periodic refresh stores, uploads nothing.
  ASSERT_EQ(c.AfterWait(&where), kn::AidingControl::kFetchNow);
  EXPECT_FALSE(c.FetchEnded(true, &again));
  // Near: upload at once.
  EXPECT_TRUE(c.OnRequest(-18.05, -46.6).upload);
  // A failed fetch goes back to idle.
  c.OnRequest(-10.0, -46.6);
  EXPECT_FALSE(c.FetchEnded(false, &again));
  EXPECT_EQ(c.State(), kn::kAidingIdle);
}

TEST(Agps, CloseStopsTheThreadAndANewLinkStartsFresh) {
  kn::AidingControl c;
  kn::AidingControl::Position where;
  c.OnRequest(-23.5, -46.6);
  c.Stop();
  bool again;
  // Even a successful result must not move the state out of stop, or the AfterWait below would not
  // end the thread.
  EXPECT_FALSE(c.FetchEnded(true, &again));  // a fetch ending after the close
  EXPECT_EQ(c.State(), kn::kAidingStop);
  EXPECT_EQ(c.AfterWait(&where), kn::AidingControl::kEnd);
  // The position from before the stop is still remembered, so together with the stored file it
  // counts as held. Without the file the link starts idle.
  c.StartLink(true);
  EXPECT_EQ(c.State(), kn::kAidingHeld);
  c.StartLink(false);
  EXPECT_EQ(c.State(), kn::kAidingIdle);
  kn::AidingControl fresh;
  fresh.StartLink(true);  // a file but no position: nothing held
  EXPECT_EQ(fresh.State(), kn::kAidingIdle);
  EXPECT_EQ(fresh.AfterWait(&where), kn::AidingControl::kNothing);
}

TEST(Agps, AidingFileCheck) {
  const auto good = AidingFile();
  EXPECT_TRUE(kn::CheckAidingFile(good.data(), good.size()));
  EXPECT_TRUE(kn::CheckAidingFile(good.data(), 56));  // the first message alone
  auto bad = [&](const char* name, std::vector<uint8_t> f) {
    EXPECT_FALSE(kn::CheckAidingFile(f.data(), f.size())) << name;
  };
  // Here the last message lacks its final checksum byte.
  bad("one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1));
  bad("a byte over", [&] {
    auto f = good;
    f.push_back(0xB5);
    return f;
  }());
  bad("checksum", [&] {
    auto f = good;
    // The second message starts at offset 56: sync at 56 and 57, class and id at 58 and 59, length
    // at 60 and 61, payload from 62.
    f[60] ^= 1;
    return f;
  }());
  bad("payload byte", [&] {
    auto f = good;
    f[10] ^= 1;
    return f;
  }());
  bad("sync", [&] {
    auto f = good;
    f[56] = 0xB4;
    return f;
  }());
  // This message and the next are well formed with correct checksums, so only the rule for the
  // first message (id 0x01, 48-byte payload) can refuse them.
  bad("first not time aiding", Ubx(0x0B, 0x31, std::vector<uint8_t>(48)));
  bad("first of another length", Ubx(0x0B, 0x01, std::vector<uint8_t>(47)));
  bad("too large", AidingFile(30));
  bad("length past the end", [&] {
    auto f = good;
    // The length becomes 0x7FFF = 32767, far beyond the 280 bytes of the file, so it has to be
    // compared with what is left before the checksum is taken.
    f[60] = 0xFF;
    f[61] = 0x7F;
    return f;
  }());
  EXPECT_GT(AidingFile(30).size(), 3072u);
  // 26 extra messages make 56 + 26 * 112 = 2968 bytes, the most that fits in 3072; a 27th would
  // give 3080.
  EXPECT_LE(AidingFile(26).size(), 3072u);
  EXPECT_TRUE(kn::CheckAidingFile(AidingFile(26).data(), AidingFile(26).size()));
}

TEST(Agps, ReplyAccumulation) {
  const auto body = AidingFile();
  // Only a body of exactly the declared length and the expected type is judged at all. Cutting the
  // last 8 bytes with a matching length gives a complete reply that fails the UBX check, hence
  // kRejected, while a wrong length or type just stays at kMore. The last row has a body of 56 +
  // 40 * 112 = 4536 bytes.
  const struct {
    const char* name;
    std::string reply;
    size_t piece;
    kn::AidingReply::Result result;
  } cases[] = {
      {"whole", Reply(body), 100000, kn::AidingReply::kComplete},
      {"in pieces", Reply(body), 7, kn::AidingReply::kComplete},
      {"one byte short", Reply(std::vector<uint8_t>(body.begin(), body.end() - 1), long(body.size())), 100,
       kn::AidingReply::kMore},
      {"a byte over", Reply(body, long(body.size()) - 1), 100, kn::AidingReply::kMore},
      {"other type", Reply(body, -1, "text/html"), 100, kn::AidingReply::kMore},
      {"body not whole UBX", Reply(std::vector<uint8_t>(body.begin(), body.end() - 8)), 100,
       kn::AidingReply::kRejected},
      {"4096 bytes or more", Reply(AidingFile(40)), 500, kn::AidingReply::kMore},
  };
  for (const auto& c : cases) {
    kn::AidingReply r;
    r.Reset();
    EXPECT_EQ(Feed(r, c.reply, c.piece), c.result) << c.name;
    if (c.result == kn::AidingReply::kComplete) {
      EXPECT_EQ(r.body(), body) << c.name;
    }
  }
  kn::AidingReply r;  // reused after a reset
  r.Reset();
  // Leaves a reply with a false length of 5 behind, which Reset has to discard before the good one
  // can complete.
  Feed(r, Reply(body, 5));
  r.Reset();
  EXPECT_EQ(Feed(r, Reply(body)), kn::AidingReply::kComplete);
}

TEST(Agps, TimePatch) {
  auto f = AidingFile();
  // 1000 s after the GPS epoch, counted with 18 leap seconds.
  ASSERT_TRUE(kn::PatchAidingTime(&f, kn::kGpsEpochUnix - kn::kGpsLeapSeconds + 1000));
  EXPECT_EQ(kn::Get16(&f[6 + 18]), 0);
  EXPECT_EQ(kn::Get32(&f[6 + 20]), 1000000u);
  EXPECT_EQ(kn::Get32(&f[6 + 28]), 1000u);
  // Passing the check again shows that the patch also renewed the message's checksum.
  EXPECT_TRUE(kn::CheckAidingFile(f.data(), f.size()));
  // 2026-01-01 00:00:00 UTC is GPS week 2399, day 4 (Thursday), 18 s.
  ASSERT_TRUE(kn::PatchAidingTime(&f, 1767225600));
  EXPECT_EQ(kn::Get16(&f[24]), 2399);
  EXPECT_EQ(kn::Get32(&f[26]), (4u * 86400 + 18) * 1000);
  EXPECT_TRUE(kn::CheckAidingFile(f.data(), f.size()));
  auto broken = AidingFile();
  // Without its last byte the file fails the UBX check, and the patch refuses it.
  broken.pop_back();
  EXPECT_FALSE(kn::PatchAidingTime(&broken, 1767225600));
}

TEST(Agps, RequestText) {
  std::string s = kn::BuildAidingRequest("ops@example.net", "s3cret", -23.5, -46.625);
  // Coordinates are written with six decimals and a point, whatever the input's precision.
  EXPECT_EQ(s, "cmd=aid;user=ops@example.net;pwd=s3cret;lat=-23.500000;lon=-46.625000;alt=0.0;pacc=300000.00");
  kn::WipeText(&s);
  EXPECT_TRUE(s.empty());
}

TEST(Agps, UploadInChunks) {
  FrameRecorder w;
  kn::AidingUpload u;
  auto file = AidingFile(20);  // 56 + 20 * 112 bytes
  // The file has 56 + 20 * 112 = 2296 bytes, which makes five chunks of 400 and one of 296.
  ASSERT_TRUE(u.StartBytes(file, 1767225600, 4, w));
  EXPECT_FALSE(u.StartBytes(file, 1767225600, 4, w));  // one at a time
  ASSERT_EQ(w.frames.size(), 1u);
  EXPECT_EQ(w.frames[0].key, kn::kKeyAidingStart);
  // The start frame carries the file size as two little-endian bytes, followed by three zeros.
  EXPECT_EQ(w.frames[0].payload, (std::vector<uint8_t>{uint8_t(file.size()), uint8_t(file.size() >> 8), 0, 0, 0}));
  u.OnAckStart(w);
  std::vector<uint8_t> got;
  // Each acknowledgement makes the uploader write one more frame. The loop ends when the newest
  // frame is no longer a chunk, which happens after the last chunk is acknowledged.
  while (w.frames.back().key == kn::kKeyAidingChunk) {
    // p refers into w.frames, which can move its elements when OnAckChunk adds a frame, so it is
    // read only before that call.
    const auto& p = w.frames.back().payload;
    EXPECT_EQ(kn::Get32(&p[0]), got.size());
    EXPECT_EQ(kn::Get16(&p[4]), std::min<size_t>(400, file.size() - got.size()));
    got.insert(got.end(), p.begin() + 6, p.end());
    u.OnAckChunk(w);
  }
  ASSERT_EQ(got.size(), file.size());
  EXPECT_TRUE(kn::CheckAidingFile(got.data(), got.size()));
  EXPECT_EQ(kn::Get16(&got[24]), 2399);  // the time went in before the upload
  EXPECT_EQ(w.frames.back().key, kn::kKeyAidingEnd);
  // The CRC is taken over the bytes as sent, with the time already patched in, not over the
  // original file.
  const uint16_t crc = kn::Crc16Xmodem(got.data(), got.size());
  EXPECT_EQ(w.frames.back().payload, (std::vector<uint8_t>{uint8_t(crc), uint8_t(crc >> 8)}));
  u.OnAckEnd();
  // The upload must have ended here; otherwise the refusals below could come from the
  // one-at-a-time rule and not from the files.
  EXPECT_FALSE(u.Running());
  EXPECT_FALSE(w.builtUnlocked);
  // Files that are never uploaded.
  EXPECT_FALSE(u.StartBytes(AidingFile(30), 1767225600, 4, w));
  auto bad = AidingFile();
  // Offset 70 lies in the payload of the second message, so its checksum no longer matches.
  bad[70] ^= 0xFF;
  EXPECT_FALSE(u.StartBytes(bad, 1767225600, 4, w));
  EXPECT_FALSE(u.Start(Scratch("agps") + u"missing.bin", 1767225600, 4, w));
}

}  // namespace
