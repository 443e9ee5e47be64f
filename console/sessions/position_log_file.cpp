/*
 * Turns position records and their header into bytes on disk and back. Writers build a full header
 * from a PositionLogMeta and put records behind it; the reader checks the header first and fills
 * its outputs only once the reading is over. A header rewrite replaces chosen byte ranges in
 * place, so the records behind it stay where they are. No state is kept between calls and no lock
 * is taken here, so callers have to keep two writers off one path.
 */
#include "console/sessions/position_log_file.h"

#include <cstring>

#include "common/bytes.h"

namespace kn {
namespace {

// Copies a NUL-terminated text of at most `width` bytes (a full field has no terminator)
// into dst of dstSize bytes, leaving dst terminated.
void CopyText(char* dst, size_t dstSize, const uint8_t* src, size_t width) {
  // The test n + 1 < dstSize keeps a byte for the terminator, so a full 64-byte header text yields
  // 63 characters.
  size_t n = 0;
  while (n < width && n + 1 < dstSize && src[n] != 0) ++n;
  std::memcpy(dst, src, n);
  // Clears the whole tail, not one byte, so nothing of an earlier, longer text can end up in a
  // file.
  std::memset(dst + n, 0, dstSize - n);
}

// Bounds the count before it becomes a copy length into the 256-byte column field; a negative one
// would turn into a huge size_t.
int ClampColumns(int32_t n) { return n < 0 ? 0 : (n > 256 ? 256 : n); }
int ClampFilters(int32_t n) { return n < 0 ? 0 : (n > kMaxPositionFilters ? kMaxPositionFilters : n); }

// Owns the stream, so each early return closes it. Copying is deleted because two owners would
// close the same stream twice.
struct File {
  std::FILE* f = nullptr;
  explicit File(std::FILE* file) : f(file) {}
  ~File() {
    if (f) std::fclose(f);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Closes and reports whether everything buffered reached the file.
  bool Close() {
    std::FILE* g = f;
    // Cleared before fclose so that the destructor cannot close the stream a second time, even
    // when closing fails.
    f = nullptr;
    return g && std::fclose(g) == 0;
  }
};

bool WriteAll(std::FILE* f, const void* data, size_t n) { return n == 0 || std::fwrite(data, 1, n, f) == n; }

// The length prefix counts the record alone; the reader learns the size of the extra block from
// the record's own length field. A record with 20 extra bytes thus takes 4 + 6705 + 20 = 6729
// bytes.
bool WriteRecord(std::FILE* f, const uint8_t* record, const uint8_t* extra) {
  uint8_t len[4];
  Put32(len, uint32_t(kPositionRecordSize));
  // The in-memory reference to the extra block means nothing in a file.
  uint8_t head[kRecExtraData + 4];
  // Only the front, up to and including the reference, is copied and cleared, which leaves the
  // caller's record as it is; the rest is written straight from it.
  std::memcpy(head, record, sizeof head);
  std::memset(head + kRecExtraData, 0, 4);
  if (!WriteAll(f, len, 4) || !WriteAll(f, head, sizeof head) ||
      !WriteAll(f, record + sizeof head, kPositionRecordSize - sizeof head))
    return false;
  uint16_t n = Get16(record + kRecExtraLength);
  return !extra || n == 0 || WriteAll(f, extra, n);
}

// Reads up to n bytes; returns how many were read.
size_t ReadSome(std::FILE* f, void* dst, size_t n) { return n == 0 ? 0 : std::fread(dst, 1, n, f); }

// Skips n bytes by reading them (seeking past the end would not show the end of the file).
bool Skip(std::FILE* f, int64_t n) {
  uint8_t buf[4096];
  while (n > 0) {
    // Skipping 10000 bytes reads 4096, 4096 and 1808.
    size_t want = n > int64_t(sizeof buf) ? sizeof buf : size_t(n);
    size_t got = std::fread(buf, 1, want, f);
    if (got == 0) return false;
    n -= int64_t(got);
  }
  return true;
}

}  // namespace

void TakeIdentity(const uint8_t* di, PositionLogMeta* m) {
  m->family = int32_t(Get32(di + kDiFamily));
  m->deviceType = di[kDiDeviceType];
  m->deviceId = Get32(di + kDiDeviceId);
  m->value5 = di[kDiValue5];
  CopyText(m->text0, sizeof m->text0, di + kDiText0, kDiTextWidth);
  CopyText(m->text1, sizeof m->text1, di + kDiText1, kDiTextWidth);
}

void BuildPositionLogHeader(const PositionLogMeta& m, uint8_t* out) {
  // Gives the gap between the record size and the column ids, and the unused column and filter
  // slots, definite zero bytes.
  std::memset(out, 0, kPositionLogHeaderSize);
  std::memcpy(out + kHdrMagic, "VEKP", 4);
  Put32(out + kHdrFamily, uint32_t(m.family));
  Put32(out + kHdrDeviceType, uint32_t(m.deviceType));
  Put32(out + kHdrDeviceId, m.deviceId);
  int columns = ClampColumns(m.columnCount);
  Put32(out + kHdrColumnCount, uint32_t(columns));
  int filters = ClampFilters(m.filters.count);
  Put32(out + kHdrFilterCount, uint32_t(filters));
  Put32(out + kHdrValue5, uint32_t(m.value5));
  // A width of 63 for a 64-byte field means the stored text ends in a zero byte even at full
  // length.
  CopyText(reinterpret_cast<char*>(out + kHdrText0), 64, reinterpret_cast<const uint8_t*>(m.text0), 63);
  CopyText(reinterpret_cast<char*>(out + kHdrText1), 64, reinterpret_cast<const uint8_t*>(m.text1), 63);
  // The constant is written, not m.recordSize, because WriteRecord puts out full-size records: a
  // log read with 144-byte records is saved with 6705-byte ones.
  Put32(out + kHdrRecordSize, uint32_t(kPositionRecordSize));
  std::memcpy(out + kHdrColumnIds, m.columnIds, size_t(columns));
  for (int i = 0; i < filters; ++i) {
    // Slot 0 starts at 668 and slot 31 at 1164, ending exactly at the header's 1180 bytes.
    uint8_t* p = out + kHdrFilters + 16 * i;
    const PositionFilter& f = m.filters.entries[i];
    Put32(p, uint32_t(f.fieldId));
    Put32(p + 4, uint32_t(f.op));
    Put32(p + 8, uint32_t(f.value));
    Put32(p + 12, f.colour);
  }
}

bool ParsePositionLogHeader(const uint8_t* in, PositionLogMeta* m) {
  if (std::memcmp(in + kHdrMagic, "VEKP", 4) != 0) return false;
  // Read as unsigned, so a negative count becomes a huge one and fails the upper bound without a
  // test of its own.
  uint32_t family = Get32(in + kHdrFamily), filters = Get32(in + kHdrFilterCount),
           columns = Get32(in + kHdrColumnCount);
  int32_t size = GetI32(in + kHdrRecordSize);
  if (family > 2 || filters > uint32_t(kMaxPositionFilters) || columns > 255) return false;
  // A record too short to carry its sequence number is no record (0 stands for 144).
  if (size < 0 || (size > 0 && size < kMinRecordSize)) return false;
  // Filled apart from *m, which a refused header therefore leaves untouched; column ids beyond the
  // count come out zero.
  PositionLogMeta r;
  r.family = int32_t(family);
  r.deviceType = GetI32(in + kHdrDeviceType);
  r.deviceId = Get32(in + kHdrDeviceId);
  r.value5 = GetI32(in + kHdrValue5);
  CopyText(r.text0, sizeof r.text0, in + kHdrText0, 64);
  CopyText(r.text1, sizeof r.text1, in + kHdrText1, 64);
  r.columnCount = int32_t(columns);
  std::memcpy(r.columnIds, in + kHdrColumnIds, columns);
  r.filters.count = int32_t(filters);
  for (uint32_t i = 0; i < filters; ++i) {
    const uint8_t* p = in + kHdrFilters + 16 * i;
    r.filters.entries[i] = {GetI32(p), GetI32(p + 4), GetI32(p + 8), Get32(p + 12)};
  }
  r.recordSize = size == 0 ? kLegacyRecordSize : size;
  *m = r;
  return true;
}

bool AppendPositionRecordFile(const std::string& path, const PositionLogMeta& meta, const uint8_t* record,
                              const uint8_t* extra) {
  // "r+b" neither creates nor truncates, so existing records survive the open; start then
  // remembers the length to cut back to.
  File file(std::fopen(path.c_str(), "r+b"));
  long start = 0;
  if (file.f) {
    if (std::fseek(file.f, 0, SEEK_END) != 0) return false;
    start = std::ftell(file.f);
    if (start < 0) return false;
  } else {
    file.f = std::fopen(path.c_str(), "w+b");
    if (!file.f) return false;
  }
  // An empty file (left by a creation that failed) gets its header: records without one
  // could never be read back.
  if (start == 0) {
    uint8_t header[kPositionLogHeaderSize];
    BuildPositionLogHeader(meta, header);
    if (!WriteAll(file.f, header, sizeof header)) {
      // Cut to nothing, so that the next append finds an empty file and writes the header again.
      TruncateFile(file.f, 0);
      return false;
    }
  }
  // The flush forces buffered bytes out while the stream is still open; a failure first seen in
  // fclose could no longer be undone here.
  if (!WriteRecord(file.f, record, extra) || std::fflush(file.f) != 0) {
    // Leave the file as it was: a half record would be read back as a record.
    std::clearerr(file.f);
    TruncateFile(file.f, start);
    return false;
  }
  return file.Close();
}

bool SavePositionLogFile(const std::string& path, const PositionLogMeta& meta, const PositionSource& next) {
  const std::string temp = path + ".tmp";
  File file(std::fopen(temp.c_str(), "wb"));
  if (!file.f) return false;
  uint8_t header[kPositionLogHeaderSize];
  BuildPositionLogHeader(meta, header);
  bool ok = WriteAll(file.f, header, sizeof header);
  // The source is asked again only after the previous record was written, so it may reuse its
  // buffers.
  const uint8_t* record = nullptr;
  const uint8_t* extra = nullptr;
  while (ok && next(&record, &extra)) ok = WriteRecord(file.f, record, extra);
  // Close stands first so that it runs even after a failed write: the temporary file has to be
  // closed before it is renamed or removed.
  ok = file.Close() && ok;
  if (ok) ok = ReplaceFileWith(temp, path);
  if (!ok) std::remove(temp.c_str());
  return ok;
}

bool ReadPositionLogFile(const std::string& path, PositionLogMeta* meta, std::vector<LoadedPosition>* records) {
  File file(std::fopen(path.c_str(), "rb"));
  return file.f && ReadPositionLog(file.f, meta, records);
}

bool ReadPositionLog(std::FILE* f, PositionLogMeta* meta, std::vector<LoadedPosition>* records) {
  uint8_t header[kPositionLogHeaderSize];
  if (ReadSome(f, header, sizeof header) != sizeof header) return false;
  PositionLogMeta m;
  if (!ParsePositionLogHeader(header, &m)) return false;

  std::vector<LoadedPosition> out;
  // Can only shrink: with a header size of 6705 and length fields 6705, 144, 6705, the records are
  // read as 6705, 144 and 144 bytes.
  int32_t size = m.recordSize;
  for (;;) {
    uint8_t lenBytes[4];
    if (ReadSome(f, lenBytes, 4) != 4) break;
    int32_t len = GetI32(lenBytes);
    if (len < kMinRecordSize) break;  // not a record: the rest of the file is not records
    if (len < size) size = len;
    LoadedPosition p;
    // Zero-filled to full size, so fields that a shorter record lacks read as zero at their usual
    // offsets.
    p.record.assign(kPositionRecordSize, 0);
    // Of a 7000-byte record, 6705 bytes are kept and 295 skipped.
    size_t want = size > kPositionRecordSize ? size_t(kPositionRecordSize) : size_t(size);
    size_t got = ReadSome(f, p.record.data(), want);
    bool whole = got == want && (size <= kPositionRecordSize || Skip(f, int64_t(size) - kPositionRecordSize));
    std::memset(p.record.data() + kRecExtraData, 0, 4);
    uint16_t n = Get16(p.record.data() + kRecExtraLength);
    // Compared with the last record taken only; the same number further back does not count as a
    // repeat, so a wrapped sequence is kept.
    bool repeat =
        !out.empty() && Get16(out.back().record.data() + kRecSequence) == Get16(p.record.data() + kRecSequence);
    if (repeat) {
      // The extra block of a dropped record must still be passed over, or the next read would take
      // its bytes for a length field.
      if (!whole || !Skip(f, n)) break;
      continue;
    }
    if (whole && n > 0) {
      p.extra.assign(n, 0);  // a block cut short keeps what was read, the rest zero
      whole = ReadSome(f, p.extra.data(), n) == n;
    }
    out.push_back(std::move(p));
    if (!whole) break;  // cut short at the end of the file
  }
  *meta = m;
  records->swap(out);
  return true;
}

bool RewritePositionLogHeader(const std::string& path, bool create, const PositionLogMeta& meta, HeaderPart part) {
  File file(std::fopen(path.c_str(), "r+b"));
  // The whole header is built even for one part, so the clamping and layout of
  // BuildPositionLogHeader hold for rewrites too.
  uint8_t fresh[kPositionLogHeaderSize];
  BuildPositionLogHeader(meta, fresh);
  if (!file.f) {
    if (!create) return false;
    file.f = std::fopen(path.c_str(), "w+b");
    if (!file.f) return false;
    if (!WriteAll(file.f, fresh, sizeof fresh) || std::fflush(file.f) != 0) return false;
    // C requires a reposition when an update stream turns from writing to reading; from here a new
    // file is handled like an existing one.
    std::rewind(file.f);
  }
  uint8_t h[kPositionLogHeaderSize];
  if (ReadSome(file.f, h, sizeof h) != sizeof h) return false;
  switch (part) {
    case HeaderPart::Filters:
      std::memcpy(h + kHdrFilterCount, fresh + kHdrFilterCount, 4);
      // Copies all 32 slots, so the entry of a removed filter is overwritten with zeros.
      std::memcpy(h + kHdrFilters, fresh + kHdrFilters, kPositionLogHeaderSize - kHdrFilters);
      break;
    case HeaderPart::Columns:
      std::memcpy(h + kHdrColumnCount, fresh + kHdrColumnCount, 4);
      std::memcpy(h + kHdrColumnIds, fresh + kHdrColumnIds, 256);
      break;
    case HeaderPart::Identity:
      for (size_t o : {kHdrFamily, kHdrDeviceType, kHdrDeviceId, kHdrValue5}) std::memcpy(h + o, fresh + o, 4);
      // 128 bytes cover both texts, since the second starts 64 bytes after the first.
      std::memcpy(h + kHdrText0, fresh + kHdrText0, 128);
      break;
  }
  // Back to the start, which is also the reposition C demands between reading and writing. The
  // record size field keeps its old value, as it describes the records already there.
  if (std::fseek(file.f, 0, SEEK_SET) != 0) return false;
  if (!WriteAll(file.f, h, sizeof h)) return false;
  return file.Close();
}

std::string LiveLogPath(const std::string& folder, uint32_t deviceId, const std::string& stamp) {
#if defined(_WIN32)
  const char* sep = "\\";
#else
  const char* sep = "/";
#endif
  // The id is printed signed, so 4294967295 gives a name starting with -1.
  return folder + "Position" + sep + std::to_string(int32_t(deviceId)) + "_" + stamp + ".log";
}

}  // namespace kn
