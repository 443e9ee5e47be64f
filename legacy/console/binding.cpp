/*
 * Turns typed arguments into the byte records the link library expects and passes them to its
 * exports by command or operation number. Wrappers check text lengths first, fill a zeroed record,
 * then go through Command or Operate, which answer LERR_NOT_OPEN while the export is unbound. Data
 * taken from the unit state is copied under its guard, and the guard's scope ends before the
 * export is called. The file also keeps the session's log path and the path last shown, which the
 * position file functions use as defaults or input.
 */
#include "legacy/console/binding.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "legacy/console/routing.h"
#include "legacy/qlp_protocol/download.h"
#include "legacy/qlp_protocol/param_write.h"
#include "legacy/qlp_protocol/pos_kml.h"
#include "legacy/qlp_protocol/pos_ops.h"

namespace konsol {
namespace {

ProtocolExports g_exports;
std::string g_stamp;
std::u16string g_sessionLog, g_shownLog;

// Length of a terminated wide text; max + 1 when it is longer than max.
size_t TextLength(const char16_t* text, size_t max) {
  // Stops after max + 1 characters, so an overlong text is never read to its end. With max 8,
  // eight characters give 8 and nine or more give 9.
  size_t n = 0;
  while (n <= max && text[n]) ++n;
  return n;
}
// A null text counts as fitting, because PutWide writes nothing for it and the field stays zero.
// Callers that need a text test for null themselves.
bool Fits(const char16_t* text, size_t max) { return !text || TextLength(text, max) <= max; }

// Writes no terminator and checks no bounds: the record must be zeroed and the text measured with
// Fits beforehand. Offsets are in bytes and may be odd, as in the PIN record.
void PutWide(uint8_t* record, size_t offset, const char16_t* text) {
  for (size_t i = 0; text && text[i]; ++i) kn::Store<char16_t>(record, offset + 2 * i, text[i]);
}

int32_t Command(int32_t command, void* argument) {
  if (!g_exports.sendCommand) return qlp::LERR_NOT_OPEN;
  return g_exports.sendCommand(command, argument);
}
int32_t Operate(uint32_t operation, void* a, void* b) {
  if (!g_exports.posFileOperate) return qlp::LERR_NOT_OPEN;
  return g_exports.posFileOperate(operation, a, b);
}

// The reference text within its field.
std::u16string ReferenceText(const qlp::ConfigImage& image) {
  std::u16string text;
  for (size_t i = 0; i < kReferenceTextChars; ++i) {
    const char16_t c = kn::Load<char16_t>(image.bytes, kReferenceTextOffset + 2 * i);
    if (!c) break;
    text.push_back(c);
  }
  return text;
}
}  // namespace

void SetBoundExports(const ProtocolExports& exports) { g_exports = exports; }
const ProtocolExports& BoundExports() { return g_exports; }

std::string FormatSessionStamp(const StampTime& t) {
  char text[40];
  // Zero padding keeps the fields at fixed widths, so an hour of 9 becomes 09 and stamps of
  // four-digit years sort by time.
  std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

void SetSessionPaths(const std::u16string& programFolder, const std::string& stamp) {
  g_stamp = stamp;
  // Widening character by character is enough because the stamp is expected to be plain ASCII.
  g_sessionLog = programFolder + u"pos_" + std::u16string(stamp.begin(), stamp.end()) + u".log";
}
const std::string& SessionStamp() { return g_stamp; }
const std::u16string& SessionLogPath() { return g_sessionLog; }
const std::u16string& ShownLogPath() { return g_shownLog; }

// A null path means this session's log. The path is remembered before decoding, so a later KML
// export uses it even when no rows came back; a path that is too long leaves the earlier one in
// place.
kn::PositionRowSet* PosFileOpen(const char16_t* path) {
  const char16_t* used = path ? path : g_sessionLog.c_str();
  if (!Fits(used, kPathChars)) return nullptr;
  kn::PositionRowSet* rows = nullptr;
  g_shownLog = used;
  Operate(kn::POSOP_DECODE, const_cast<char16_t*>(g_shownLog.c_str()), &rows);
  return rows;
}

bool PosFileSaveAs(const char16_t* target, const char16_t* source) {
  const char16_t* from = source ? source : g_sessionLog.c_str();
  if (!target || !Fits(from, kPathChars) || !Fits(target, kPathChars)) return false;
  return Operate(kn::POSOP_COPY, const_cast<char16_t*>(from), const_cast<char16_t*>(target)) == 0;
}

int32_t PosFileExportKml(const char16_t* outputPath, int32_t colour, int32_t first, int32_t last) {
  // The input is the file last shown, not an argument, so PosFileOpen has to come first. Both
  // paths are measured because they are copied into fields of the request.
  if (!outputPath || !Fits(outputPath, kPathChars) || g_shownLog.size() > kPathChars) return kRefused;
  kn::KmlExportRequest request{};
  std::copy(g_shownLog.begin(), g_shownLog.end(), request.input);
  PutWide(reinterpret_cast<uint8_t*>(request.output), 0, outputPath);
  request.colour = uint32_t(colour);
  request.first = uint32_t(first);
  request.last = uint32_t(last);
  return Operate(kn::POSOP_EXPORT_KML, &request, nullptr);
}

int32_t OpenServerLink(int32_t kind, int32_t port, int32_t baud) {
  if (!g_exports.open) return qlp::LERR_NOT_OPEN;
  const qlp::LinkOpenRecord record{kind, port, baud, &OnLinkEvent};
  return g_exports.open(&record);
}

int32_t SendPauseGprs(uint8_t minutes, bool speaker, const char16_t* number) {
  // One character fewer than the field holds: 31 characters plus the zero left in the record fill
  // its 32 places.
  if (!Fits(number, kPauseGprsChars - 1)) return kRefused;
  uint8_t record[kPauseGprsSize] = {};
  record[0] = minutes;
  record[1] = speaker ? 1 : 0;
  PutWide(record, 2, number);
  return Command(10, record);
}

int32_t SendFirmwarePart(uint32_t type, uint8_t flag, const char16_t* path) {
  if (!path || !Fits(path, kPathChars)) return kRefused;
  kn::DownloadRequest request{};
  request.type = uint8_t(type);
  PutWide(reinterpret_cast<uint8_t*>(request.path), 0, path);
  request.flag = flag;
  return Command(3, &request);
}

int32_t SendWaypointsEx() {
  uint8_t head[kWaypointsExHeadSize + sizeof(void*)] = {};
  std::vector<uint8_t> block;
  {
    UnitStateGuard s;
    const WaypointExTable& t = s->waypointsEx;
    // Refusing a start at or past the end keeps the subtraction below from wrapping. The count is
    // then cut to the remaining entries: with 5 left and a block of 8, 5 are sent.
    if (t.writeStart >= kMaxWaypointEntries) return kRefused;
    const uint32_t count = std::min<uint32_t>(t.writeBlock, uint32_t(kMaxWaypointEntries - t.writeStart));
    kn::Put16(head, uint16_t(t.pointCount));
    kn::Put16(head + 2, uint16_t(t.searchGroup));
    kn::Put16(head + 4, uint16_t(t.writeStart));
    kn::Put16(head + 6, uint16_t(count));
    kn::Put16(head + 8, uint16_t(count * kn::kWaypointRecordSize));
    const uint8_t* from = reinterpret_cast<const uint8_t*>(t.records) + size_t(t.writeStart) * kn::kWaypointRecordSize;
    // The record carries a pointer, not the data. This private copy stays alive through Command
    // and cannot change once the guard is released.
    block.assign(from, from + size_t(count) * kn::kWaypointRecordSize);
  }
  kn::Store<const uint8_t*>(head, kWaypointsExHeadSize, block.data());
  return Command(51, head);
}

int32_t ConnectScannedUnit(uint32_t id, const char16_t* key, uint16_t sleep) {
  // The key must have exactly 32 characters. They fill bytes 4 to 67, bytes 68 and 69 stay zero as
  // terminator, and sleep takes the last two of the 72.
  if (!key || TextLength(key, kScannedKeyDigits) != kScannedKeyDigits) return kRefused;
  uint8_t record[kConnectScannedSize] = {};
  kn::Put32(record, id);
  PutWide(record, 4, key);
  kn::Put16(record + 70, sleep);
  return Command(38, record);
}

int32_t SendPinCode(const char16_t* pin, const char16_t* puk, uint8_t enable) {
  if (!Fits(pin, kPinChars) || !Fits(puk, kPinChars)) return kRefused;
  uint8_t record[kPinRecordSize] = {};
  record[0] = enable;
  PutWide(record, 1, pin);
  PutWide(record, qlp::kPinText2Offset, puk);
  return Command(11, record);
}

int32_t RequestPositionLog(uint16_t total, uint16_t start, uint8_t flag) {
  uint8_t record[kLogRequestSize] = {};
  record[0] = flag;
  kn::Put16(record + 1, total);
  kn::Put16(record + 3, start);
  return Command(4, record);
}

int32_t WriteConfiguration(const qlp::ConfigImage* oldImage, const qlp::ConfigImage* newImage) {
  // Both images are copied on the heap, so the record never points into the unit state after the
  // guard ends.
  auto images = std::make_unique<qlp::ConfigImage[]>(2);
  {
    UnitStateGuard s;
    if (oldImage) images[0] = *oldImage;
    if (newImage) {
      images[1] = *newImage;
      const std::u16string next = ReferenceText(images[1]);
      // The flag is raised only for a non-empty new text that differs from the old one, or when
      // there is no old image. It is set before the command goes out and does not depend on its
      // result.
      if (!next.empty() && (!oldImage || next != ReferenceText(images[0]))) s->referenceTextChanged = 1;
    }
  }
  qlp::ConfigWriteRecord record{oldImage ? &images[0] : nullptr, newImage ? &images[1] : nullptr};
  return Command(5, &record);
}

// A null record sends twenty zero bytes. The return value is 1 whatever Command answers.
int32_t ConnectAccessory(const uint8_t record[20]) {
  uint8_t copy[20] = {};
  if (record) std::memcpy(copy, record, sizeof copy);
  Command(23, copy);
  return 1;
}

int32_t SendAccessoryConfig(uint8_t length, const uint8_t* block, const uint32_t* id, uint8_t apply) {
  uint8_t record[kAccessoryConfigSize] = {};
  record[2] = apply;
  // Length, id and block go in together or not at all; otherwise the record carries just the apply
  // byte. The block is passed by pointer, so the caller must keep it alive during the call.
  if (block && length && id) {
    record[3] = length;
    kn::Put32(record + 4, *id);
    kn::Store<const uint8_t*>(record, 8, block);
  }
  const int32_t result = Command(24, record);
  std::fputs("vek_sendCfgResult", stdout);
  std::fflush(stdout);
  return result;
}

int32_t ReadAccessoryText(uint8_t group, uint8_t index) {
  AccessoryTextRequest request{};
  request.type = 3;
  request.group = group;
  request.value = index;
  return Command(41, &request);
}

int32_t WriteAccessoryGroupName(uint8_t group, const char16_t* text) {
  if (!text || !Fits(text, kMaxAccessoryText)) return kRefused;
  AccessoryTextRequest request{};
  request.type = 4;
  request.group = group;
  // Fits has capped the text at 255 characters, so the length cannot overflow its byte.
  request.length = uint8_t(TextLength(text, kMaxAccessoryText));
  request.text = text;
  return Command(41, &request);
}

// Fills type, length and text in the caller's request; group and value must already be set. The
// mode only selects the type, 0 for 0xFF and 2 otherwise, and is not sent itself. Afterwards the
// request still points to the caller's text.
int32_t SendAccessoryText(AccessoryTextRequest& request, const char16_t* text, uint8_t mode) {
  if (!text || !Fits(text, kMaxAccessoryText)) return kRefused;
  request.type = mode == 0xFF ? 0 : 2;
  request.length = uint8_t(TextLength(text, kMaxAccessoryText));
  request.text = text;
  return Command(41, &request);
}

}  // namespace konsol
