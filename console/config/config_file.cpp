/*
 * Turns a unit's settings image into a config file and back. The file is a header with the magic,
 * model, variant and image length, followed by the image. The two password fields are zeroed on
 * the way out, and on the way in those already in the target image are kept.
 */
#include "console/config/config_file.h"

#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "console/config/config_rules.h"
#include "console/sessions/position_log_file.h"
#include "console/sessions/sessions.h"

namespace kn {

namespace {
constexpr char kMagic[4] = {'V', 'E', 'K', 'C'};
// Image bytes of the two 8-byte password fields.
constexpr int kSecretA = 160, kSecretB = 184, kSecretWidth = 8;
}  // namespace

void BuildConfigFile(const uint8_t* image, int32_t modelCode, int32_t variant, uint8_t* out) {
  std::memset(out, 0, kConfigFileSize);
  std::memcpy(out, kMagic, 4);
  Put32(out + 4, uint32_t(modelCode));
  Put32(out + 8, uint32_t(variant));
  Put32(out + 12, uint32_t(kConfigFileImageSize));
  uint8_t* body = out + kConfigFileHeaderSize;
  std::memcpy(body, image, kConfigFileImageSize);
  std::memset(body + kSecretA, 0, kSecretWidth);
  std::memset(body + kSecretB, 0, kSecretWidth);
}

int ParseConfigFile(const uint8_t* bytes, size_t n, uint8_t* image, bool checkModel, int32_t unitFamily,
                    int32_t unitDeviceType, int32_t* modelCode, int32_t* variant) {
  // The size is tested before the magic, so neither it nor the header fields are read past the
  // end.
  if (!bytes || n < size_t(kConfigFileHeaderSize) || std::memcmp(bytes, kMagic, 4) != 0) return kConfigFileNotConfig;
  const int32_t model = GetI32(bytes + 4), type = GetI32(bytes + 8), length = GetI32(bytes + 12);
  // Refused before anything is written, so a file for another model leaves the image as it was.
  if (checkModel && (model != unitFamily || type != unitDeviceType)) return kConfigFileOtherModel;
  if (modelCode) *modelCode = model;
  if (variant) *variant = type;
  // The length is held to 0 up to the image size, then to the bytes present. A header saying 100
  // with 40 bytes after it copies 40, and the rest of the image keeps its old content.
  size_t take = length < 0 ? 0 : length > kConfigFileImageSize ? size_t(kConfigFileImageSize) : size_t(length);
  const size_t held = n - size_t(kConfigFileHeaderSize);
  if (take > held) take = held;
  uint8_t kept[2][kSecretWidth];
  std::memcpy(kept[0], image + kSecretA, kSecretWidth);
  std::memcpy(kept[1], image + kSecretB, kSecretWidth);
  std::memcpy(image, bytes + kConfigFileHeaderSize, take);
  std::memcpy(image + kSecretA, kept[0], kSecretWidth);
  std::memcpy(image + kSecretB, kept[1], kSecretWidth);
  return 0;
}

int ReadConfigFile(const std::string& ansiPath, DeviceSession& session, bool checkModel, int32_t* modelCode,
                   int32_t* variant) {
  std::FILE* f = std::fopen(ansiPath.c_str(), "rb");
  if (!f) return kConfigFileCannotOpen;
  uint8_t bytes[kConfigFileSize];
  // A longer file is read up to kConfigFileSize and its tail ignored; a shorter one passes its
  // real size on.
  const size_t n = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  return ParseConfigFile(bytes, n, session.imageEdit, checkModel, int32_t(SessionFamily(session)),
                         int32_t(SessionDeviceType(session)), modelCode, variant);
}

bool WriteConfigFile(const std::string& ansiPath, const uint8_t* image, int32_t modelCode, int32_t variant) {
  uint8_t bytes[kConfigFileSize];
  BuildConfigFile(image, modelCode, variant, bytes);
  // Written beside the target and swapped in at the end, so a failed write leaves the old file in
  // place.
  const std::string temp = ansiPath + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
  // The call stands before "&& ok" here and below, so the file is flushed and closed even after an
  // earlier failure.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = ReplaceFileWith(temp, ansiPath);
  if (!ok) std::remove(temp.c_str());
  return ok;
}

}  // namespace kn
