/*
 * Decides whether a firmware package fits the device, which parts to send, and drives the upload
 * of firmware and CAN files. The versions VerifyFirmwarePackage finds are in the form
 * PlanFirmwareStart compares, and the plan's choice of parts matches what FirmwareUpload::Start
 * takes. Both upload classes work step by step: Start loads the file and queues one command, and
 * each OnAccepted queues the next or reports the end. A command that cannot be queued resets the
 * upload and comes back as a failed or lost step.
 */
#include "console/firmware/firmware_rules.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/crc16.h"
#include "console/lang/ids_firmware.h"
#include "console/lang/ids_shared.h"
#include "plugins/protocol/commands.h"
#include "plugins/protocol/protocol.h"
#include "plugins/protocol/records.h"

namespace kn {

// The first character is skipped unread, so "V1.23" gives 1.23. Reading stops at the capacity or
// at the first character that does not fit, so no terminator is needed; text without digits gives
// 0.
double ParseVersionText(const char* text, size_t capacity) {
  size_t i = 1;
  double whole = 0;
  bool digits = false;
  for (; i < capacity && text[i] >= '0' && text[i] <= '9'; ++i, digits = true) whole = whole * 10 + (text[i] - '0');
  if (i < capacity && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < capacity && text[i] >= '0' && text[i] <= '9'; ++i, digits = true, scale /= 10)
      whole += (text[i] - '0') * scale;
  }
  return digits ? whole : 0;
}

// Versions are compared as whole hundredths because their doubles are inexact: 1.15 * 100 comes
// out just below 115, and cutting would give 114.
int32_t VersionHundredths(double version) { return int32_t(std::llround(version * 100)); }

// The 1 leaves room for the terminator. A path that is too long comes back empty, which the file
// readers below treat as a file that cannot be opened. The folder must bring its own separator.
std::string JoinPackagePath(const std::string& folder, const std::string& name) {
  if (folder.size() + name.size() + 1 > kMaxAnsiPath) return {};
  return folder + name;
}

// Gives -1 only when the file cannot be opened; a failed seek gives 0 and a short file gives the
// bytes it had. The buffer is zeroed first, so whatever was not read is 0.
int64_t ReadFilePart(const std::string& path, int64_t offset, uint8_t* out, size_t n) {
  std::memset(out, 0, n);
  if (path.empty()) return -1;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  int64_t got = 0;
  if (std::fseek(f, long(offset), SEEK_SET) == 0) got = int64_t(std::fread(out, 1, n, f));
  std::fclose(f);
  return got;
}

// An empty file succeeds with an empty vector; on any failure the vector is empty too, so only the
// result tells them apart.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  out->clear();
  if (path.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(size_t(size));
    ok = std::fread(out->data(), 1, out->size(), f) == out->size();
  }
  std::fclose(f);
  if (!ok) out->clear();
  return ok;
}

namespace {
constexpr size_t kAppHeader = 104, kHeaderAppHeader = 128, kModemRecord = 52;
constexpr int64_t kModemRecordAt = 512;

PackageResult Fail(uint32_t message) {
  PackageResult r;
  r.message = message;
  return r;
}
}  // namespace

// There are two ways to accept a package. If its project is the model's name, the versions come
// from the app header or the package itself; if it is kHeaderProject, the headers of both files
// must match the device's info record. The first failed check decides, and the questions come only
// after the checks that cannot be overridden.
PackageResult VerifyFirmwarePackage(const uint8_t* info, const std::string& modelName, const FirmwarePackage& package,
                                    const std::string& folder, double currentApp, const AskFn& ask) {
  const std::string project = package.project.substr(0, kMaxProjectChars);
  const bool headers = project == kHeaderProject;
  if (!headers && project != modelName) return Fail(IDS_FW_OTHER_MODEL);
  const std::string appPath = JoinPackagePath(folder, package.app);
  const std::string modemPath = JoinPackagePath(folder, package.modem);
  PackageResult r;
  r.ok = true;
  if (!headers) {
    uint8_t h[kAppHeader];
    if (ReadFilePart(appPath, 0, h, sizeof h) < 0) return Fail(IDS_FW_APP_MISSING);
    // With the marker present, the next two bytes used are whole and hundredths: 2 and 5 give
    // 2.05. A file too short for it reads as zeros and takes the other branch.
    if (std::memcmp(h + 8, "APP_REG", 7) == 0) {
      r.newApp = h[16] + h[17] / 100.0;
    } else {
      // Without the marker the package's own number is taken, but only for a device at version
      // 1.99 or below.
      if (VersionHundredths(currentApp) > 199) return Fail(IDS_FW_NO_VERSION);
      r.newApp = uint32_t(package.appVer) / 100.0;
    }
    uint8_t none[1];
    // Reading zero bytes only tests whether the file can be opened.
    if (ReadFilePart(modemPath, 0, none, 0) < 0) return Fail(IDS_FW_MODEM_MISSING);
    r.newModem = uint32_t(package.modemVer) / 100.0;
    return r;
  }
  uint8_t h[kHeaderAppHeader];
  const int64_t got = ReadFilePart(appPath, 0, h, sizeof h);
  if (got < 0) return Fail(IDS_FW_APP_MISSING);
  // A header not read whole cannot be compared.
  if (got < int64_t(sizeof h) || std::memcmp(h + 16, info + offsetof(DeviceInfo, text3), 32) != 0 ||
      h[112] != info[offsetof(DeviceInfo, value4)])
    return Fail(IDS_FW_OTHER_MODEL);
  r.newApp = h[48] + h[49] / 100.0;
  uint8_t m[kModemRecord];
  const int64_t gotModem = ReadFilePart(modemPath, kModemRecordAt, m, sizeof m);
  if (gotModem < 0) return Fail(IDS_FW_MODEM_MISSING);
  bool model = false;
  // Bytes 2 to 11 act as a list of ten accepted values, and one match with the device's byte is
  // enough.
  for (int i = 2; i < 12; ++i) model = model || m[i] == info[offsetof(DeviceInfo, value5)];
  if (gotModem < int64_t(sizeof m) || std::memcmp(m + 32, info + offsetof(DeviceInfo, text2), 16) != 0 || !model)
    return Fail(IDS_FW_OTHER_MODEL);
  // Checked only for a device that has the field. A difference here is put to the user, and a
  // refusal fails with message 0.
  if (info[offsetof(DeviceInfo, hasField15)]) {
    const uint8_t* b15 = info + offsetof(DeviceInfo, bytes15);
    if (std::memcmp(m + 48, b15, 2) != 0 && !ask(IDS_FW_FIELD15_A)) return Fail(0);
    if (std::memcmp(m + 50, b15 + 4, 2) != 0 && !ask(IDS_FW_FIELD15_B)) return Fail(0);
  }
  r.newModem = m[0] + m[1] / 100.0;
  return r;
}

// With the app unchanged at 1.20 and the modem going from 1.05 to 1.07, appFirst and bothParts
// stay false and the modem goes alone. If only the app differs it goes alone, if both differ both
// go, and equal versions send both once confirmed.
StartPlan PlanFirmwareStart(double currentApp, double currentModem, double newApp, double newModem, const AskFn& ask) {
  const int32_t ca = VersionHundredths(currentApp), cm = VersionHundredths(currentModem);
  const int32_t na = VersionHundredths(newApp), nm = VersionHundredths(newModem);
  StartPlan p;
  if (na == ca && nm == cm) {
    if (!ask(IDS_FW_SAME_VERSIONS)) return p;
    p.sameConfirmed = true;
  }
  // One older part is enough to ask, even if the other is newer. Equal versions do not reach this
  // question.
  if ((na < ca || nm < cm) && !ask(IDS_FW_OLDER_VERSION)) return p;
  p.start = true;
  if (na == ca) {
    p.appFirst = p.bothParts = p.sameConfirmed;
  } else {
    p.appFirst = true;
    p.bothParts = p.sameConfirmed || nm != cm;
  }
  return p;
}

int32_t FirmwareChunkLimit(bool encrypted) {
  // The data message: 6 bytes of head, u32 address, u16 length, the data; then the CRC.
  constexpr int32_t kHead = 12, kWanted = 1000;
  if (!encrypted) return kWanted;
  // 1000 bytes of data leave 1011 after the first byte, padded to 1024, so the message takes 1 +
  // 1024 + 2 = 1027 bytes. The loop lowers n until that sum fits kMaxMessage.
  int32_t n = kWanted;
  // Everything after the first byte is padded to 16 before it is encrypted.
  while (n > 0 && ((kHead + n - 1 + 15) & ~15) + 1 + 2 > kMaxMessage) --n;
  return n;
}

std::string UpperExtension(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b\file" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = path.substr(dot + 1);
  for (char& c : e)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return e;
}

uint32_t CheckCanFile(const std::string& path) {
  if (path.empty()) return IDS_FILE_CANNOT_OPEN;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return IDS_FILE_CANNOT_OPEN;
  const bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  std::fclose(f);
  if (size < 0) return IDS_FILE_CANNOT_OPEN;
  // A file of exactly kMaxCanFile bytes still passes.
  return size > kMaxCanFile ? IDS_CAN_TOO_LARGE : 0;
}

// ---- firmware upload ----

UploadStep FirmwareUpload::Queue(int32_t command, const void* argument) {
  bool gone = false;
  if (queue_(command, argument, &gone)) return {};
  // Phase 0 makes OnAccepted ignore an answer that comes late.
  Reset();
  if (gone) return {UploadStep::LinkLost, IDS_LINK_GONE};
  return {UploadStep::Failed, IDS_REFUSED};
}

UploadStep FirmwareUpload::Start(int32_t kind, const std::string& path, bool bothParts) {
  Reset();
  if (!ReadWholeFile(path, &image_)) {
    Reset();
    return {UploadStep::Failed, kind == 1 ? uint32_t(IDS_FW_MODEM_MISSING) : uint32_t(IDS_FW_APP_MISSING)};
  }
  kind_ = kind;
  both_ = bothParts;
  // Phases 1 to 3 are start, data and end of the app; 4 to 6 are the same for the modem.
  phase_ = kind == 1 ? 4 : 1;
  status_ = kind == 1 ? IDS_FW_MODEM_STARTING : IDS_FW_APP_STARTING;
  FirmwareRequest r{};
  r.kind = kind;
  r.value = uint32_t(image_.size());
  return Queue(CmdFirmwareStart, &r);
}

// Sends from offset_, which moves only when a chunk is accepted. With a limit of 1000, an image of
// 2500 bytes goes as 1000, 1000 and 500, and the call after that sends the end with the CRC of the
// whole image.
UploadStep FirmwareUpload::SendChunk() {
  const int32_t remaining = int32_t(image_.size()) - offset_;
  FirmwareRequest r{};
  r.kind = kind_;
  if (remaining > 0) {
    chunk_ = remaining < limit_ ? remaining : limit_;
    r.value = uint32_t(offset_);
    r.value16 = uint16_t(chunk_);
    r.data = image_.data() + offset_;
    return Queue(CmdFirmwareData, &r);
  }
  status_ = kind_ == 1 ? IDS_FW_MODEM_ENDING : IDS_FW_APP_ENDING;
  ++phase_;
  r.value = uint32_t(image_.size());
  r.value16 = Crc16Xmodem(image_.data(), image_.size());
  r.flag = both_ ? 1 : 0;
  return Queue(CmdFirmwareEnd, &r);
}

UploadStep FirmwareUpload::OnAccepted() {
  switch (phase_) {
    case 1:
    case 4:
      status_ = phase_ == 1 ? IDS_FW_APP_SENDING : IDS_FW_MODEM_SENDING;
      ++phase_;
      offset_ = chunk_ = 0;
      return SendChunk();
    case 2:
    case 5:
      offset_ += chunk_;
      return SendChunk();
    case 3:
      if (both_) {
        const bool both = both_;
        image_.clear();
        image_.shrink_to_fit();
        // modemPath must be set before the app's end is accepted. Start loads the modem image and
        // goes on at phase 4.
        return Start(1, modemPath, both);
      }
      return {UploadStep::Finished, 0};
    case 6:
      return {UploadStep::Finished, 0};
    default:
      return {};
  }
}

// kind_ and both_ are left alone, as Start sets them again. Clearing keeps a vector's memory, so
// shrink_to_fit asks for it to be released.
void FirmwareUpload::Reset() {
  phase_ = offset_ = chunk_ = 0;
  status_ = 0;
  image_.clear();
  image_.shrink_to_fit();
}

// ---- CAN file upload ----

UploadStep CanUpload::Start(const std::string& path, const std::string& upperExtension) {
  Reset();
  // The size is checked on the bytes actually loaded, independently of CheckCanFile.
  if (!ReadWholeFile(path, &file_) || int64_t(file_.size()) > kMaxCanFile) {
    file_.clear();
    return {UploadStep::Failed, IDS_FILE_CANNOT_OPEN};
  }
  // The comparison is case-sensitive; UpperExtension gives the form it needs.
  if (upperExtension != "CAN") return {};
  phase_ = 1;
  CanFileStartRequest r{uint32_t(file_.size()), 1};
  bool gone = false;
  if (queue_(CmdCanFileStart, &r, &gone)) return {};
  Reset();
  return gone ? UploadStep{UploadStep::LinkLost, IDS_LINK_GONE} : UploadStep{UploadStep::Failed, IDS_REFUSED};
}

UploadStep CanUpload::SendChunk() {
  const int32_t remaining = int32_t(file_.size()) - offset_;
  bool gone = false, queued;
  if (remaining > 0) {
    chunk_ = remaining < kCanChunk ? remaining : kCanChunk;
    CanFileDataRequest r;
    r.offset = uint32_t(offset_);
    r.length = uint16_t(chunk_);
    std::memcpy(r.data, file_.data() + offset_, size_t(chunk_));
    queued = queue_(CmdCanFileData, &r, &gone);
  } else {
    // Set before the end command is queued, so its acceptance finishes the upload instead of
    // asking for another chunk.
    phase_ = 2;
    const uint16_t crc = Crc16Xmodem(file_.data(), file_.size());
    queued = queue_(CmdCanFileEnd, &crc, &gone);
  }
  if (queued) return {};
  Reset();
  return gone ? UploadStep{UploadStep::LinkLost, IDS_LINK_GONE} : UploadStep{UploadStep::Failed, IDS_REFUSED};
}

UploadStep CanUpload::OnAccepted() {
  if (phase_ == 1) {
    // Phase 1 covers the accepted start as well as each chunk; after the start chunk_ is still 0,
    // so the first chunk begins at offset 0.
    offset_ += chunk_;
    return SendChunk();
  }
  if (phase_ == 2) return {UploadStep::Finished, 0};
  return {};
}

void CanUpload::Reset() {
  phase_ = offset_ = chunk_ = 0;
  file_.clear();
  file_.shrink_to_fit();
}

}  // namespace kn
