/*
 * Decides when a unit's position report needs aiding data, checks the server's reply and uploads
 * the stored file in acknowledged chunks. A report passes through ParseAidingRequest to
 * AidingControl, whose state tells the caller to wake the fetching thread or to upload what is
 * held. AidingReply gathers the reply and accepts it only when its UBX messages check out.
 * AidingUpload patches the current time into its copy of the file, then lets each acknowledgement
 * trigger the next frame. AidingControl and AidingUpload each guard their state with their own
 * mutex.
 */
#include "legacy/qlp_protocol/agps.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "common/crc16.h"
#include "legacy/qlp_protocol/download.h"
#include "legacy/qlp_protocol/file_io.h"

namespace kn {

// Treats the area as flat, with the radius and the shrinking of longitude taken at the first
// point. From latitude 0 a step of 4 degrees north is about 445 km, below the refetch limit; 5
// degrees is about 557 km, above it.
double AidingDistance(double lon1, double lat1, double lon2, double lat2) {
  const double rad = 3.14159265 / 180.0;
  const double r = 6356725.0 + (90.0 - lat1) * 21412.0 / 90.0;
  const double dy = r * (lat2 - lat1) * rad;
  const double dx = std::cos(lat1 * rad) * r * (lon2 - lon1) * rad;
  return std::sqrt(dx * dx + dy * dy);
}

// Skips the optional blocks that precede block 0x20. With flags 0x23 and r[21] = 0x30 they take 8
// + 24 bytes, so '=' must stand at offset 54 and the report must hold at least 59 bytes. The
// outputs are meaningful only when the result is true.
bool ParseAidingRequest(const uint8_t* r, size_t length, double* lat, double* lon) {
  if (length <= 22 || !(r[1] & 0x20)) return false;
  size_t pos = 22;
  const uint8_t flags = r[1];
  const size_t before[5] = {(flags & 0x01) ? 8u : 0u, (flags & 0x02) ? 8u * (r[21] >> 4) : 0u, (flags & 0x04) ? 8u : 0u,
                            (flags & 0x08) ? 4u : 0u, (flags & 0x10) ? 4u : 0u};
  // pos never passes length, so the unsigned subtraction cannot wrap.
  for (size_t k : before) {
    if (length - pos < k) return false;
    pos += k;
  }
  if (length - pos <= 4 || r[pos] != '=') return false;
  const int32_t la = GetI32(r + 8), lo = GetI32(r + 12);
  // Both coordinates zero count as no position.
  if (la == 0 && lo == 0) return false;
  *lat = la / 1000000.0;
  *lon = lo / 1000000.0;
  return std::fabs(*lat) <= 180.0 && std::fabs(*lon) <= 180.0;
}

// Works only on its arguments and changes nothing itself; OnRequest applies the result under the
// lock. While a fetch runs, reports neither wake the thread nor upload.
AidingStep AgpsStep(uint8_t state, double rLat, double rLon, double lat, double lon) {
  switch (state) {
    case kAidingIdle:
      return {kAidingFetch, true, true, false};
    case kAidingHeld: {
      const bool far = AidingDistance(rLon, rLat, lon, lat) > kAidingRefetchMetres;
      return far ? AidingStep{kAidingFetch, true, true, false} : AidingStep{kAidingHeld, true, false, true};
    }
    case kAidingRefetch:
    case kAidingFetch: {
      const bool far = AidingDistance(rLon, rLat, lon, lat) > kAidingRefetchMetres;
      // Once a newer fetch is due it stays due: a later report near the new position does not
      // make the running fetch's data good for it.
      return {uint8_t(far || state == kAidingRefetch ? kAidingRefetch : kAidingFetch), true, false, false};
    }
    // A stopped link stays stopped, whatever reports still arrive.
    default:
      return {state, false, false, false};
  }
}

// Both sums wrap at 256. Bytes 1, 2, 3 give a = 6 and b = 1 + 3 + 6 = 10; b makes the order of the
// bytes count.
void UbxChecksum(const uint8_t* data, size_t size, uint8_t* a, uint8_t* b) {
  uint8_t ca = 0, cb = 0;
  for (size_t i = 0; i < size; ++i) {
    ca = uint8_t(ca + data[i]);
    cb = uint8_t(cb + ca);
  }
  *a = ca;
  *b = cb;
}

bool CheckAidingFile(const uint8_t* d, size_t size) {
  // The last two bytes are the length, 48. PatchAidingTime writes at fixed offsets and relies on
  // this.
  static const uint8_t kFirst[6] = {0xB5, 0x62, 0x0B, 0x01, 0x30, 0x00};
  if (size < kAidingFileMin || size > kAidingFileMax || std::memcmp(d, kFirst, 6) != 0) return false;
  size_t pos = 0;
  while (pos < size) {
    if (size - pos < 8 || d[pos] != 0xB5 || d[pos + 1] != 0x62) return false;
    const size_t len = Get16(d + pos + 4);
    // Compared by subtraction, after at least 8 bytes are known to remain, so a large length
    // cannot carry the reads past the end.
    if (size - pos - 8 < len) return false;
    uint8_t a, b;
    // The checksum covers class, id, length and payload, but not the sync bytes. For a 48-byte
    // payload that is 52 bytes from offset 2, with the sums at 54 and 55 and the next message at
    // 56.
    UbxChecksum(d + pos + 2, 4 + len, &a, &b);
    if (d[pos + 6 + len] != a || d[pos + 7 + len] != b) return false;
    pos += 8 + len;
  }
  return true;
}

bool PatchAidingTime(std::vector<uint8_t>* file, int64_t unixNow) {
  if (!CheckAidingFile(file->data(), file->size())) return false;
  // Moves the time to the GPS epoch and adds the leap seconds. For 1700000000, t is 1384035218:
  // week 2288 and 252818 s into it, stored as 252818000 ms.
  const int64_t t = unixNow - (kGpsEpochUnix - kGpsLeapSeconds);
  if (t < 0) return false;
  uint8_t* p = file->data() + 6;
  Put16(p + 18, uint16_t(t / 604800));
  Put32(p + 20, uint32_t((t % 604800) * 1000));
  Put32(p + 28, 1000);
  // The patched fields lie under the checksum, so it must be recomputed last or the file no longer
  // passes CheckAidingFile.
  UbxChecksum(file->data() + 2, 52, &(*file)[54], &(*file)[55]);
  return true;
}

std::string BuildAidingRequest(const std::string& account, const std::string& password, double lat, double lon) {
  char pos[96];
  std::snprintf(pos, sizeof pos, "lat=%.6f;lon=%.6f;", lat, lon);
  std::string s;
  s.reserve(64 + account.size() + password.size());
  s += "cmd=aid;user=";
  s += account;
  s += ";pwd=";
  s += password;
  s += ";";
  s += pos;
  s += "alt=0.0;pacc=300000.00";
  return s;
}

void WipeText(std::string* text) {
  // Writes through a volatile pointer may not be dropped as dead stores, though the text is
  // cleared right after.
  volatile char* p = text->data();
  for (size_t i = 0; i < text->size(); ++i) p[i] = 0;
  text->clear();
}

// Call before each new reply, since Add appends to what is already gathered.
void AidingReply::Reset() {
  count_ = 0;
  buffer_[0] = 0;
  body_.clear();
}

namespace {
// Bounded by end rather than by a terminator, because the binary body may contain zero bytes.
const uint8_t* Find(const uint8_t* from, const uint8_t* end, const char* text) {
  const size_t n = std::strlen(text);
  for (const uint8_t* p = from; size_t(end - p) >= n; ++p)
    if (std::memcmp(p, text, n) == 0) return p;
  return nullptr;
}
}  // namespace

// Searches the whole buffer again on each call, so a header or body may be split between pieces at
// any point.
AidingReply::Result AidingReply::Add(const uint8_t* bytes, size_t n) {
  if (count_ + n >= kAidingReplyRoom) return kMore;  // dropped: such a reply never completes
  std::memcpy(buffer_ + count_, bytes, n);
  count_ += n;
  buffer_[count_] = 0;
  const uint8_t* end = buffer_ + count_;
  const uint8_t* header = Find(buffer_, end, "Content-Length: ");
  if (!header) return kMore;
  const uint8_t* digits = header + 16;
  // The digit loop stops once length reaches kAidingReplyRoom, so it cannot exceed 40959 and
  // cannot overflow.
  uint64_t length = 0;
  const uint8_t* q = digits;
  while (q < end && *q >= '0' && *q <= '9' && length < kAidingReplyRoom) length = length * 10 + uint64_t(*q++ - '0');
  if (q == digits) return kMore;
  const uint8_t* blank = Find(header, end, "\r\n\r\n");
  if (!blank) return kMore;
  const uint8_t* body = blank + 4;
  if (uint64_t(end - body) != length) return kMore;
  if (!Find(header, blank, "application/ubx")) return kMore;
  if (!CheckAidingFile(body, size_t(length))) return kRejected;
  body_.assign(body, end);
  return kComplete;
}

// Judging and storing under one lock keeps a fetch that ends meanwhile from changing the state in
// between. Waking and uploading are left to the caller.
AidingStep AidingControl::OnRequest(double lat, double lon) {
  std::lock_guard<std::mutex> l(mutex_);
  const AidingStep step = AgpsStep(state_, position_.lat, position_.lon, lat, lon);
  state_ = step.state;
  if (step.remember) position_ = {lat, lon};
  return step;
}

AidingControl::Next AidingControl::AfterWait(Position* where) {
  std::lock_guard<std::mutex> l(mutex_);
  if (state_ == kAidingStop) return kEnd;
  // Held data is fetched again too, which gives the periodic refresh. The state stays held
  // meanwhile, so nearby reports can still upload the old file.
  if (state_ != kAidingHeld && state_ != kAidingFetch) return kNothing;
  *where = position_;
  return kFetchNow;
}

bool AidingControl::FetchEnded(bool ok, bool* again) {
  std::lock_guard<std::mutex> l(mutex_);
  *again = false;
  if (state_ == kAidingStop) return false;  // closed meanwhile: the stop stands
  if (!ok) {
    // Back to idle, so the next request starts a new fetch.
    state_ = kAidingIdle;
    return false;
  }
  // The reply belongs to the earlier position, so it is not uploaded; the thread fetches again for
  // the remembered one.
  if (state_ == kAidingRefetch) {
    state_ = kAidingFetch;
    *again = true;
    return false;
  }
  // Only a fetch that a report asked for leads to an upload; a refresh of held data does not.
  const bool upload = state_ == kAidingFetch;
  state_ = kAidingHeld;
  return upload;
}

void AidingControl::Stop() {
  std::lock_guard<std::mutex> l(mutex_);
  state_ = kAidingStop;
}

void AidingControl::StartLink(bool haveFile) {
  std::lock_guard<std::mutex> l(mutex_);
  // The position outlives a link. Without one the distance to the next report means nothing, so a
  // stored file alone does not count as held.
  const bool known = position_.lat != 0 || position_.lon != 0;
  state_ = haveFile && known ? kAidingHeld : kAidingIdle;
}

uint8_t AidingControl::State() const {
  std::lock_guard<std::mutex> l(mutex_);
  return state_;
}

AidingControl::Position AidingControl::Remembered() const {
  std::lock_guard<std::mutex> l(mutex_);
  return position_;
}

bool AidingUpload::Start(const std::u16string& file, int64_t unixNow, int32_t kind, LegacyFrameWriter& writer) {
  std::vector<uint8_t> bytes;
  // Saves reading the file when an upload is running. StartBytes tests again under the lock, which
  // is not held during the read.
  if (Running() || !ReadWholeFile(file, &bytes)) return false;
  return StartBytes(std::move(bytes), unixNow, kind, writer);
}

bool AidingUpload::StartBytes(std::vector<uint8_t> bytes, int64_t unixNow, int32_t kind, LegacyFrameWriter& writer) {
  std::lock_guard<std::mutex> l(mutex_);
  if (running_ || bytes.size() > kAidingFileMax || !PatchAidingTime(&bytes, unixNow)) return false;
  file_ = std::move(bytes);
  // Taken after the time is patched, so it matches the bytes that are sent.
  crc_ = Crc16Xmodem(file_.data(), file_.size());
  sent_ = 0;
  chunk_ = 0;
  kind_ = kind;
  running_ = true;
  uint8_t payload[5];
  Put32(payload, uint32_t(file_.size()));
  payload[4] = 0;
  std::lock_guard<LegacyFrameWriter> build(writer);
  const int framed = writer.Encode(kCmdAidingStart, payload, sizeof payload);
  if (framed > 0) writer.Submit(framed, kKeyAidingStart);
  return true;
}

// The caller holds mutex_. BuildChunkFrame gets n by pointer, so chunk_ is taken from n after the
// call. sent_ moves only on the acknowledgement.
void AidingUpload::SendChunkLocked(LegacyFrameWriter& writer) {
  size_t n = file_.size() - sent_;
  if (n > ChunkSizeForKind(kind_)) n = ChunkSizeForKind(kind_);
  std::lock_guard<LegacyFrameWriter> build(writer);
  const int framed = BuildChunkFrame(writer, kCmdAidingChunk, sent_, file_.data() + sent_, &n);
  chunk_ = uint16_t(n);
  if (framed > 0) writer.Submit(framed, kKeyAidingChunk);
}

void AidingUpload::OnAckStart(LegacyFrameWriter& writer) {
  std::lock_guard<std::mutex> l(mutex_);
  // Once a chunk has been acknowledged, a repeated start acknowledgement is ignored.
  if (running_ && sent_ == 0) SendChunkLocked(writer);
}

void AidingUpload::OnAckChunk(LegacyFrameWriter& writer) {
  std::lock_guard<std::mutex> l(mutex_);
  if (!running_) return;
  // If chunks are 400 bytes, a 1000-byte file goes out as 400, 400 and 200; the third
  // acknowledgement brings the end frame.
  sent_ += chunk_;
  if (chunk_ == 0 || sent_ >= file_.size()) {
    sent_ = uint32_t(file_.size());
    uint8_t payload[2];
    Put16(payload, crc_);
    std::lock_guard<LegacyFrameWriter> build(writer);
    const int framed = writer.Encode(kCmdAidingEnd, payload, sizeof payload);
    if (framed > 0) writer.Submit(framed, kKeyAidingEnd);
    // Nothing follows the end frame, and its acknowledgement reaches no one: the next
    // upload may start.
    running_ = false;
  } else {
    SendChunkLocked(writer);
  }
}

void AidingUpload::OnAckEnd() { Stop(); }

// Acknowledgements that arrive later find running_ false and send nothing.
void AidingUpload::Stop() {
  std::lock_guard<std::mutex> l(mutex_);
  running_ = false;
  file_.clear();
}

bool AidingUpload::Running() const {
  std::lock_guard<std::mutex> l(mutex_);
  return running_;
}

uint32_t AidingUpload::Sent() const {
  std::lock_guard<std::mutex> l(mutex_);
  return sent_;
}

}  // namespace kn
