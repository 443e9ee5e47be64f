/*
 * Walks the unit's settings data with a bounds-checked cursor, storing each field and marking its
 * grid row as read. Fields have no tags, so only their order tells them apart. The first that does
 * not fit ends the walk, and later fields in `out` keep their old values.
 */
#include "legacy/console/dvr/dvr_settings.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"

namespace konsol {
namespace {

struct Reader {
  const uint8_t* data;
  size_t end, at;

  bool Take(size_t n, const uint8_t** p) {
    if (end - at < n) return false;
    *p = data + at;
    at += n;
    return true;
  }
  // A byte count, then that many bytes in the code page, into a field of `chars` characters.
  bool Text(const kn::CodePage& cp, char16_t* field, size_t chars) {
    // Subtracting from `end` cannot wrap, because `at` never passes it.
    if (at >= end || end - at - 1 < data[at]) return false;
    const size_t n = data[at];
    const uint8_t* bytes = data + at + 1;
    at += 1 + n;
    std::fill_n(field, chars, u'\0');
    // One place stays zero as terminator: a 200-byte folder converts 127 bytes, yet the cursor has
    // moved past all 200.
    cp.ToWide(bytes, std::min(n, chars - 1), field);
    return true;
  }
};

}  // namespace

uint32_t ParseDvrSettings(const uint8_t* data, size_t kept, const kn::CodePage& codePage, DvrSettings* out) {
  if (kept < 4) return 0;
  const size_t length = kn::Get32(data);
  Reader r{data, std::min(length, kept), 4};
  // A length below 4 would put `end` before the cursor and make Take's unsigned subtraction wrap.
  if (r.end < 4) return 0;
  uint32_t rows = 0;
  const uint8_t* p;
  auto row = [&](int n) { rows |= 1u << n; };
  if (!r.Take(2, &p)) return rows;
  out->width = kn::Get16(p), row(kDvrRowWidth);
  if (!r.Take(2, &p)) return rows;
  out->height = kn::Get16(p), row(kDvrRowHeight);
  if (!r.Take(1, &p)) return rows;
  out->cameraType = *p, row(kDvrRowCameraType);
  if (!r.Take(1, &p)) return rows;
  out->frameRate = *p, row(kDvrRowFrameRate);
  if (!r.Text(codePage, out->ip, kDvrIpChars)) return rows;
  row(kDvrRowIp);
  if (!r.Take(4, &p)) return rows;
  out->port = uint16_t(kn::Get32(p)), row(kDvrRowPort);
  if (!r.Take(4, &p)) return rows;
  out->bitrate = kn::GetI32(p), row(kDvrRowBitrate);
  for (int i = 0; i < 4; ++i) {
    if (!r.Text(codePage, out->folders[i], kDvrFolderChars)) return rows;
    row(kDvrRowFolder0 + i);
  }
  if (!r.Take(4, &p)) return rows;
  out->duration = kn::GetI32(p), row(kDvrRowDuration);
  // Data and row order, which differs from the struct's: streaming comes before recording.
  uint8_t* switches[] = {&out->streaming, &out->recording, &out->debug, &out->dvrMode};
  for (int i = 0; i < 4; ++i) {
    if (!r.Take(1, &p)) return rows;
    *switches[i] = *p, row(kDvrRowStreaming + i);
  }
  return rows;
}

}  // namespace konsol
