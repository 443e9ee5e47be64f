/*
 * These tests pin the layout of position log files and the way sessions use them. A log is a
 * 1180-byte header followed by entries of a length, a record and an optional extra block. The
 * first part writes and reads files directly, with damaged or shortened ones built by Header and
 * AppendRaw; the second goes through an open session, which loads, saves and appends logs and
 * rewrites headers in place. Two rules recur: a failed operation leaves existing data as it was,
 * and header changes leave the records alone.
 */
#include "console/sessions/position_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/bytes.h"
#include "console/sessions/position_log_file.h"
#include "session_fixture.h"
#include "support/paths.h"

using namespace kn_test;
namespace fs = std::filesystem;

namespace {

// Starts from an empty directory, since an append adds to any file that an earlier run left
// behind.
std::string Dir(const std::string& name) {
  std::string d = ScratchDir("poslog_" + name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// A file that cannot be opened reads as empty, so compare the content and not just the success of
// a call.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Truncates, so one file name can serve for a whole series of cases.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// extraLength only sets the field; the caller must supply a block of just that size. The reference
// is filled in so that a test can see it is not written to the file.
std::vector<uint8_t> Record(uint16_t seq, uint16_t extraLength = 0, uint8_t fill = 0) {
  std::vector<uint8_t> r(kn::kPositionRecordSize, fill);
  kn::Put16(r.data() + kn::kRecSequence, seq);
  kn::Put16(r.data() + kn::kRecExtraLength, extraLength);
  kn::Put32(r.data() + kn::kRecExtraData, 0xDEADBEEF);  // an in-memory reference
  return r;
}

// The device id has its top bit set, which would show up if it were damaged by signed handling on
// the way through a file.
kn::PositionLogMeta Meta() {
  kn::PositionLogMeta m;
  m.family = 1;
  m.deviceType = 2;
  m.deviceId = 0x80000001u;
  m.value5 = 9;
  std::snprintf(m.text0, sizeof m.text0, "VEK542");
  std::snprintf(m.text1, sizeof m.text1, "fw 4.20");
  m.columnCount = 4;
  uint8_t ids[] = {4, 1, 2, 50};
  std::memcpy(m.columnIds, ids, 4);
  m.filters.Set(12, 4, 80, 0xFF);
  return m;
}

// The bytes a log holds: header, then {6705, record with a zero reference, extra}.
std::vector<uint8_t> Expected(const kn::PositionLogMeta& m, const std::vector<std::vector<uint8_t>>& records,
                              const std::vector<std::vector<uint8_t>>& extras) {
  std::vector<uint8_t> out(kn::kPositionLogHeaderSize);
  // The header comes from the tested code, so a comparison with this result checks the records;
  // the header bytes themselves are checked in HeaderLayout.
  kn::BuildPositionLogHeader(m, out.data());
  for (size_t i = 0; i < records.size(); ++i) {
    uint8_t len[4];
    kn::Put32(len, 6705);
    out.insert(out.end(), len, len + 4);
    std::vector<uint8_t> r = records[i];
    // Done on a copy: the file holds zero where the record in memory has its reference.
    kn::Put32(r.data() + kn::kRecExtraData, 0);
    out.insert(out.end(), r.begin(), r.end());
    out.insert(out.end(), extras[i].begin(), extras[i].end());
  }
  return out;
}

// Starts from a valid header so that a file differs only in what edit changes.
std::vector<uint8_t> Header(const std::function<void(uint8_t*)>& edit) {
  std::vector<uint8_t> h(kn::kPositionLogHeaderSize);
  kn::BuildPositionLogHeader(Meta(), h.data());
  edit(h.data());
  return h;
}

// The length is written as given and need not match the bytes, which is how too large, too small
// and negative lengths are made. An extra block is not part of the length and is added separately.
void AppendRaw(std::vector<uint8_t>* file, int32_t length, const std::vector<uint8_t>& bytes) {
  uint8_t len[4];
  kn::Put32(len, uint32_t(length));
  file->insert(file->end(), len, len + 4);
  file->insert(file->end(), bytes.begin(), bytes.end());
}

}  // namespace

TEST(PositionLogFile, HeaderLayout) {
  uint8_t h[kn::kPositionLogHeaderSize];
  kn::PositionLogMeta m = Meta();
  // The set already holds field 12, so fields 20 to 50 fill the other 31 places and the last one,
  // 51, is turned away. Hence field 50 in the last place below.
  for (int i = 0; i < 32; ++i) m.filters.Set(i + 20, 1 + i % 6, -i, 0x00010203u * uint32_t(i));
  kn::BuildPositionLogHeader(m, h);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 4), "VEKP");
  EXPECT_EQ(kn::Get32(h + 4), 1u);
  EXPECT_EQ(kn::Get32(h + 8), 2u);
  EXPECT_EQ(kn::Get32(h + 12), 0x80000001u);
  EXPECT_EQ(kn::Get32(h + 16), 4u);
  EXPECT_EQ(kn::Get32(h + 20), 32u);
  EXPECT_EQ(kn::Get32(h + 24), 9u);
  EXPECT_STREQ(reinterpret_cast<char*>(h + 28), "VEK542");
  EXPECT_STREQ(reinterpret_cast<char*>(h + 92), "fw 4.20");
  EXPECT_EQ(kn::Get32(h + 156), 6705u);
  // h was never initialised, so zeros here mean that the builder clears the unused area itself.
  for (int i = 160; i < 412; ++i) ASSERT_EQ(h[i], 0) << i;
  // Column ids take 256 bytes from 412, so filters start at 668; 32 of them at 16 bytes end at
  // 1180, the header size.
  EXPECT_EQ(h[412 + 3], 50);
  EXPECT_EQ(h[412 + 4], 0);
  EXPECT_EQ(kn::Get32(h + 668), 12u);  // first filter: field 12, ">", 80
  EXPECT_EQ(kn::Get32(h + 668 + 31 * 16), 50u);
  kn::PositionLogMeta back;
  ASSERT_TRUE(kn::ParsePositionLogHeader(h, &back));
  EXPECT_EQ(back.filters.count, 32);
  EXPECT_EQ(std::memcmp(back.filters.entries, m.filters.entries, sizeof m.filters.entries), 0);
  EXPECT_EQ(back.deviceId, m.deviceId);
  EXPECT_STREQ(back.text1, "fw 4.20");
}

TEST(PositionLogFile, AppendedAndSavedLogsAreByteForByte) {
  std::string d = Dir("bytes");
  kn::PositionLogMeta m = Meta();
  auto r1 = Record(1, 3, 0x11), r2 = Record(2, 0, 0x22), r3 = Record(3, 2, 0x33);
  std::vector<uint8_t> e1 = {7, 8, 9}, e3 = {5, 6};
  // No length is passed for the extra block; it is taken from the record, which says 3 here.
  ASSERT_TRUE(kn::AppendPositionRecordFile(d + "/a.log", m, r1.data(), e1.data()));
  ASSERT_TRUE(kn::AppendPositionRecordFile(d + "/a.log", kn::PositionLogMeta(), r2.data(), nullptr));
  ASSERT_TRUE(kn::AppendPositionRecordFile(d + "/a.log", kn::PositionLogMeta(), r3.data(), e3.data()));
  std::vector<uint8_t> want = Expected(m, {r1, r2, r3}, {e1, {}, e3});
  EXPECT_EQ(ReadAll(d + "/a.log"), want) << "the header comes from the append that created the file";

  kn::PositionLogMeta back;
  std::vector<kn::LoadedPosition> got;
  ASSERT_TRUE(kn::ReadPositionLogFile(d + "/a.log", &back, &got));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].extra, e1);
  EXPECT_TRUE(got[1].extra.empty());
  EXPECT_EQ(kn::Get32(got[0].record.data() + kn::kRecExtraData), 0u);

  size_t i = 0;
  // Hands out one record at a time and returns false at the end. The pointers lead into got, which
  // must stay unchanged until the save returns.
  kn::PositionSource next = [&](const uint8_t** r, const uint8_t** e) {
    if (i == got.size()) return false;
    *r = got[i].record.data();
    *e = got[i].extra.empty() ? nullptr : got[i].extra.data();
    ++i;
    return true;
  };
  ASSERT_TRUE(kn::SavePositionLogFile(d + "/b.log", back, next));
  EXPECT_EQ(ReadAll(d + "/b.log"), want);
  // Saving goes through a file with this suffix, which must be gone after success.
  EXPECT_FALSE(fs::exists(d + "/b.log.tmp"));
}

TEST(PositionLogFile, BadHeadersAreRefused) {
  std::string d = Dir("refused");
  struct Row {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<Row> rows = {
      {"magic", Header([](uint8_t* h) { h[3] = 'Q'; })},
      {"model code 3", Header([](uint8_t* h) { kn::Put32(h + 4, 3); })},
      {"negative model code", Header([](uint8_t* h) { kn::Put32(h + 4, 0xFFFFFFFFu); })},
      {"300 columns", Header([](uint8_t* h) { kn::Put32(h + 16, 300); })},
      {"negative columns", Header([](uint8_t* h) { kn::Put32(h + 16, 0xFFFFFFFFu); })},
      {"33 filters", Header([](uint8_t* h) { kn::Put32(h + 20, 33); })},
      {"negative record size", Header([](uint8_t* h) { kn::Put32(h + 156, 0xFFFFFF00u); })},
      {"record size without a sequence number", Header([](uint8_t* h) { kn::Put32(h + 156, 45); })},
      {"short header", std::vector<uint8_t>(1179, 0)},
  };
  rows[7].file = Header([](uint8_t*) {});
  rows[7].file.resize(1179);
  for (const Row& r : rows) {
    WriteAll(d + "/x.log", r.file);
    kn::PositionLogMeta m;
    // Starts with one element, so the size check below shows that a refused file leaves the
    // caller's list untouched.
    std::vector<kn::LoadedPosition> got(1);
    EXPECT_FALSE(kn::ReadPositionLogFile(d + "/x.log", &m, &got)) << r.what;
    EXPECT_EQ(got.size(), 1u) << r.what;
  }
  kn::PositionLogMeta m;
  std::vector<kn::LoadedPosition> got;
  EXPECT_FALSE(kn::ReadPositionLogFile(d + "/missing.log", &m, &got));
  // The area for column ids has 256 bytes; a count of 255 is accepted, while 300 is not.
  WriteAll(d + "/x.log", Header([](uint8_t* h) { kn::Put32(h + 16, 255); }));
  EXPECT_TRUE(kn::ReadPositionLogFile(d + "/x.log", &m, &got)) << "255 columns are fine";
}

TEST(PositionLogFile, RecordSizesAndTruncationAreReadSafely) {
  std::string d = Dir("sizes");
  // Reading has to succeed in each case here: odd record sizes and cut-off entries affect which
  // records come back, not the result of the call.
  auto read = [&](const std::vector<uint8_t>& file) {
    WriteAll(d + "/s.log", file);
    kn::PositionLogMeta m;
    std::vector<kn::LoadedPosition> got;
    EXPECT_TRUE(kn::ReadPositionLogFile(d + "/s.log", &m, &got));
    return got;
  };
  // n must be at least 46, as the sequence number fills bytes 44 and 45. The extra length is
  // cleared where the record reaches that far; the fill would otherwise read as a block of 0xAAAA
  // bytes.
  auto small = [](uint16_t seq, size_t n) {
    std::vector<uint8_t> r(n, 0xAA);
    kn::Put16(r.data() + 44, seq);
    if (n >= 140) kn::Put16(r.data() + 138, 0);
    return r;
  };

  // Size 0 in the header: 144-byte records.
  std::vector<uint8_t> f = Header([](uint8_t* h) { kn::Put32(h + 156, 0); });
  AppendRaw(&f, 144, small(1, 144));
  AppendRaw(&f, 144, small(2, 144));
  auto got = read(f);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].record[137], 0xAA);
  EXPECT_EQ(got[1].record[144], 0) << "the rest of the record stays zero";

  // A larger stored size: 6705 bytes taken, the rest skipped.
  f = Header([](uint8_t* h) { kn::Put32(h + 156, 7000); });
  AppendRaw(&f, 7000, small(1, 7000));
  AppendRaw(&f, 7000, small(2, 7000));
  got = read(f);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(kn::Get16(got[1].record.data() + 44), 2);

  // A length below the size lowers it for the rest of the file.
  f = Header([](uint8_t*) {});
  AppendRaw(&f, 200, small(1, 200));
  AppendRaw(&f, 6705, small(2, 200));
  got = read(f);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(kn::Get16(got[1].record.data() + 44), 2);

  // A negative length, or one too short for a sequence number, ends the records (so a small
  // file cannot stand for many records); a huge one reads what is there.
  for (int32_t bad : {-5, 0, 45}) {
    f = Header([](uint8_t*) {});
    AppendRaw(&f, 6705, small(1, 6705));
    for (int i = 0; i < 100; ++i) AppendRaw(&f, bad, small(uint16_t(i + 2), 46));
    got = read(f);
    EXPECT_EQ(got.size(), 1u) << bad;
  }
  f = Header([](uint8_t*) {});
  AppendRaw(&f, 46, small(1, 46));
  got = read(f);
  EXPECT_EQ(got.size(), 1u) << "46 bytes still make a record";
  // Both header and entry claim about 2 GB while 6800 bytes exist; the record takes its 6705 and
  // reading ends with the file.
  f = Header([](uint8_t* h) { kn::Put32(h + 156, 0x7FFFFFFF); });
  AppendRaw(&f, 0x7FFFFFFF, small(1, 6800));
  got = read(f);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].record[6704], 0xAA);

  // A record cut short keeps what was read and ends the reading.
  f = Header([](uint8_t*) {});
  AppendRaw(&f, 6705, small(1, 6705));
  AppendRaw(&f, 6705, small(2, 100));
  got = read(f);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].record[99], 0xAA);
  EXPECT_EQ(got[1].record[100], 0);

  // An extra block cut short is padded with zeros to its length.
  f = Header([](uint8_t*) {});
  auto r = small(1, 6705);
  // The record announces ten bytes but only three follow, so the block keeps its announced length
  // and the other seven are zero.
  kn::Put16(r.data() + 138, 10);
  AppendRaw(&f, 6705, r);
  f.insert(f.end(), {1, 2, 3});
  got = read(f);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].extra, (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(kn::Get32(got[0].record.data() + 140), 0u) << "a reference in the file is never taken";
}

TEST(PositionLogFile, RepeatedSequenceNumbersAreDroppedWithTheirExtraBlock) {
  std::string d = Dir("repeat");
  std::vector<uint8_t> f = Header([](uint8_t*) {});
  auto r1 = Record(5, 2), r2 = Record(5, 3), r3 = Record(6, 0);
  AppendRaw(&f, 6705, r1);
  f.insert(f.end(), {1, 1});
  AppendRaw(&f, 6705, r2);
  // The dropped record has a block of its own size, 3 bytes, which must be skipped too; otherwise
  // its bytes would be taken for the length of the next entry.
  f.insert(f.end(), {2, 2, 2});
  AppendRaw(&f, 6705, r3);
  WriteAll(d + "/r.log", f);
  kn::PositionLogMeta m;
  std::vector<kn::LoadedPosition> got;
  ASSERT_TRUE(kn::ReadPositionLogFile(d + "/r.log", &m, &got));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].extra, (std::vector<uint8_t>{1, 1}));
  EXPECT_EQ(kn::Get16(got[1].record.data() + 44), 6);
}

TEST(PositionLogFile, FailedWritesAreReportedAndLoseNothing) {
  std::string d = Dir("fail");
  kn::PositionLogMeta m = Meta();
  auto r = Record(1, 0);
  // Directories are not created on the way; the append just fails.
  EXPECT_FALSE(kn::AppendPositionRecordFile(d + "/no/such/dir.log", m, r.data(), nullptr));
#if !defined(_WIN32)
  // This Linux device can be opened but refuses data as if the disk were full, so the failure has
  // to be noticed while writing or closing.
  if (fs::exists("/dev/full")) EXPECT_FALSE(kn::AppendPositionRecordFile("/dev/full", m, r.data(), nullptr));
#endif
  // A log left empty by a failed creation gets its header with the next record.
  WriteAll(d + "/empty.log", {});
  ASSERT_TRUE(kn::AppendPositionRecordFile(d + "/empty.log", m, r.data(), nullptr));
  EXPECT_EQ(ReadAll(d + "/empty.log"), Expected(m, {r}, {{}}));
  // An existing log stays as it was when a save cannot be written.
  ASSERT_TRUE(kn::AppendPositionRecordFile(d + "/keep.log", m, r.data(), nullptr));
  std::vector<uint8_t> before = ReadAll(d + "/keep.log");
  // A directory under the temporary name keeps the save from opening its file, so it fails before
  // the old log is replaced.
  fs::create_directory(d + "/keep.log.tmp");
  kn::PositionSource none = [](const uint8_t**, const uint8_t**) { return false; };
  EXPECT_FALSE(kn::SavePositionLogFile(d + "/keep.log", m, none));
  EXPECT_EQ(ReadAll(d + "/keep.log"), before);
  fs::remove(d + "/keep.log.tmp");
  EXPECT_TRUE(kn::SavePositionLogFile(d + "/keep.log", m, none));
  // A source without records still gives a valid log, the header alone, and replaces the record
  // that was there.
  EXPECT_EQ(ReadAll(d + "/keep.log").size(), size_t(kn::kPositionLogHeaderSize));
  // Header rewrites never create without being asked to, nor touch a short file.
  EXPECT_FALSE(kn::RewritePositionLogHeader(d + "/new.log", false, m, kn::HeaderPart::Identity));
  EXPECT_FALSE(fs::exists(d + "/new.log"));
  WriteAll(d + "/short.log", {1, 2, 3});
  EXPECT_FALSE(kn::RewritePositionLogHeader(d + "/short.log", true, m, kn::HeaderPart::Filters));
  EXPECT_EQ(ReadAll(d + "/short.log"), (std::vector<uint8_t>{1, 2, 3}));
}

class SessionLogs : public SessionTest {
 protected:
  std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
};

TEST_F(SessionLogs, LiveLogHoldsARepeatedReportOnce) {
  std::string d = Dir("live");
  fs::create_directories(d + "/Position");
  services.programFolderAnsi = [d] { return d + "/"; };
  services.sessionStamp = [] { return std::string("20250101_000000"); };
  Install();
  kn::SessionRef s = Open(3);
  kn::Put32(s->deviceInfo, 0);
  // The id is stored unsigned but appears signed in the file name, as -7.
  kn::Put32(s->deviceInfo + 4, uint32_t(-7));
  auto r = Record(9, 0);
  EXPECT_TRUE(kn::AppendPositionLog(nullptr, r.data(), nullptr, s.get()));
  // A repeat counts as success although nothing is written; the file size at the end shows one
  // record.
  EXPECT_TRUE(kn::AppendPositionLog(nullptr, r.data(), nullptr, s.get()));
  std::string live = kn::LiveLogPath(d + "/", uint32_t(-7), "20250101_000000");
  // The separator after "Position" is taken from the result itself, so the test accepts the one
  // used on either platform.
  EXPECT_EQ(live.substr(d.size() + 1), std::string("Position") + live[d.size() + 9] + "-7_20250101_000000.log");
  EXPECT_EQ(std::string(s->logPath), live);
  EXPECT_EQ(ReadAll(live).size(), size_t(kn::kPositionLogHeaderSize + 4 + 6705));
}

TEST_F(SessionLogs, LoadReplacesRecordsColumnsFiltersAndIdentity) {
  std::string d = Dir("load");
  kn::PositionLogMeta m = Meta();
  std::snprintf(m.text0, sizeof m.text0, "%s", std::string(50, 'x').c_str());
  // Field 12 is already in the set and is replaced, so the fields 0 to 31 make exactly 32 filters.
  for (int i = 0; i < 32; ++i) m.filters.Set(i, 3, i, uint32_t(i));
  auto r1 = Record(1, 2), r2 = Record(2, 0);
  std::vector<uint8_t> e1 = {4, 2};
  ASSERT_TRUE(kn::AppendPositionRecordFile(d + "/in.log", m, r1.data(), e1.data()));
  ASSERT_TRUE(kn::AppendPositionRecordFile(d + "/in.log", m, r2.data(), nullptr));

  kn::SessionRef s = Open(4);
  auto old = Record(77, 0);
  // A record from before the load: it must survive the refused file and be gone after the good
  // one.
  kn::AppendPositionEntry(s.get(), old.data(), nullptr);
  WriteAll(d + "/bad.log", Header([](uint8_t* h) { kn::Put32(h + 4, 3); }));
  EXPECT_FALSE(kn::LoadPositionLog(Wide(d + "/bad.log").c_str(), s.get()));
  ASSERT_EQ(s->positions.count, 1) << "a refused file leaves the records on screen";
  EXPECT_EQ(s->logPath[0], 0);

  ASSERT_TRUE(kn::LoadPositionLog(Wide(d + "/in.log").c_str(), s.get()));
  ASSERT_EQ(s->positions.count, 2);
  auto* e = static_cast<kn::PositionEntry*>(kn::ListGetAt(&s->positions, 0));
  ASSERT_NE(e->extra, nullptr);
  EXPECT_EQ(e->extra[1], 2);
  EXPECT_EQ(s->filters.count, 32);
  EXPECT_EQ(s->columnCount, 4);
  EXPECT_EQ(kn::Get32(s->deviceInfo + 4), 0x80000001u);
  EXPECT_EQ(s->deviceInfo[217], 2);
  // The session keeps at most 31 characters of this text. The cut is permanent: the saved copy at
  // the end also has 31 of the 50.
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(s->deviceInfo + 8)), 31u);
  EXPECT_EQ(std::string(s->logPath), d + "/in.log");

  // Saving writes the same log back.
  ASSERT_TRUE(kn::SavePositionLog(Wide(d + "/out.log").c_str(), s.get()));
  kn::PositionLogMeta back;
  std::vector<kn::LoadedPosition> got;
  ASSERT_TRUE(kn::ReadPositionLogFile(d + "/out.log", &back, &got));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].extra, e1);
  EXPECT_EQ(back.filters.count, 32);
  std::string text0(back.text0);
  EXPECT_EQ(text0, std::string(31, 'x'));
}

TEST_F(SessionLogs, FilterAndColumnChangesRewriteTheOpenedFile) {
  std::string d = Dir("rewrite");
  kn::PositionLogMeta m = Meta();
  auto r = Record(1, 0);
  ASSERT_TRUE(kn::AppendPositionRecordFile(d + "/opened.log", m, r.data(), nullptr));
  kn::SessionRef s = Open(5);
  ASSERT_TRUE(kn::LoadPositionLog(Wide(d + "/opened.log").c_str(), s.get()));
  std::vector<uint8_t> before = ReadAll(d + "/opened.log");
  // Besides changing the session, this updates the header of the opened file; no separate call
  // follows for the filters. The new entry lands behind field 12, which came with the file.
  EXPECT_EQ(kn::SetPositionFilter(s.get(), 7, 6, 1, 0xFF00), 0);
  s->columnCount = 2;
  s->columnIds[0] = 12;
  s->columnIds[1] = 13;
  kn::RewriteLogColumns(s.get());
  std::vector<uint8_t> after = ReadAll(d + "/opened.log");
  ASSERT_EQ(after.size(), before.size()) << "records stay as they were";
  // The header ends at byte 1180; all behind it must be identical, since the rewrite works in
  // place.
  EXPECT_TRUE(std::equal(before.begin() + 1180, before.end(), after.begin() + 1180));
  kn::PositionLogMeta back;
  ASSERT_TRUE(kn::ParsePositionLogHeader(after.data(), &back));
  EXPECT_EQ(back.filters.count, 2);
  EXPECT_EQ(back.filters.entries[1].fieldId, 7);
  EXPECT_EQ(back.columnCount, 2);
  EXPECT_EQ(back.columnIds[1], 13);
  // Changing columns and filters leaves the identity in the header alone.
  EXPECT_EQ(back.deviceId, m.deviceId);
  EXPECT_EQ(kn::RemovePositionFilter(s.get(), -1), 0);
  // The vector returned by ReadAll lives until the end of this statement, long enough for the
  // parser to read from its data.
  ASSERT_TRUE(kn::ParsePositionLogHeader(ReadAll(d + "/opened.log").data(), &back));
  EXPECT_EQ(back.filters.count, 0);

  // The live header rewrite takes the session's identity.
  kn::Put32(s->deviceInfo + 4, 4242);
  kn::RewriteLiveLogHeader(s.get());
  ASSERT_TRUE(kn::ParsePositionLogHeader(ReadAll(d + "/opened.log").data(), &back));
  EXPECT_EQ(back.deviceId, 4242u);
}
