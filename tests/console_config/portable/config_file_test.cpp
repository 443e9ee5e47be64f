/*
 * Checks the configuration file format, first in memory and then on disk. A file is a 64-byte
 * header followed by the 1436-byte parameter image, and two 8-byte ranges of the image are blanked
 * when the file is built and left alone when it is parsed. The disk tests go through the same
 * format by way of a session, whose device info decides whether a file's model and variant match.
 */
#include "console/config/config_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "console/sessions/sessions.h"
#include "support/paths.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using namespace kn;
using Bytes = std::vector<uint8_t>;

// The step 13 is odd, so 256 neighbouring bytes all differ and a shifted copy shows. Two seeds
// that differ modulo 256 differ at every index.
Bytes Pattern(uint8_t seed) {
  Bytes b(kConfigFileImageSize);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 13 + seed);
  return b;
}

Bytes FileFor(const Bytes& image, int32_t model, int32_t variant) {
  Bytes out(kConfigFileSize);
  BuildConfigFile(image.data(), model, variant, out.data());
  return out;
}

TEST(ConfigFile, BytesAsWritten) {
  // With seed 1 the sixteen secret bytes are non-zero (byte 160 is 160 * 13 + 1 = 2081, kept as
  // 33), so zeros in the file prove they were cleared.
  const Bytes image = Pattern(1);
  const Bytes f = FileFor(image, 1, 7);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), (Bytes{'V', 'E', 'K', 'C'}));
  EXPECT_EQ(GetI32(f.data() + 4), 1);
  EXPECT_EQ(GetI32(f.data() + 8), 7);
  EXPECT_EQ(GetI32(f.data() + 12), 1436);
  EXPECT_EQ(Bytes(f.begin() + 16, f.begin() + 64), Bytes(48, 0));
  for (int i = 0; i < kConfigFileImageSize; ++i) {
    const bool secret = (i >= 160 && i < 168) || (i >= 184 && i < 192);
    EXPECT_EQ(f[size_t(64 + i)], secret ? 0 : image[size_t(i)]) << i;
  }
}

struct ParseCase {
  const char* what;
  int32_t length;    // header image length
  size_t fileBytes;  // bytes of the file given
  bool badMagic;
  bool check;
  int32_t unitFamily, unitType;
  int result;
  size_t taken;  // image bytes replaced
};

TEST(ConfigFile, ParsingBoundsAndRefusals) {
  // The bytes taken are the smallest of the header length, the bytes after the header and 1436,
  // and never below 0. A 114-byte file gives 50, and length -5 succeeds with nothing taken.
  const ParseCase cases[] = {
      {"whole", 1436, 1500, false, false, 0, 0, 0, 1436},
      {"length 100", 100, 1500, false, false, 0, 0, 0, 100},
      {"length -5", -5, 1500, false, false, 0, 0, 0, 0},
      {"length 5000", 5000, 1500, false, false, 0, 0, 0, 1436},
      {"short file", 1436, 64 + 50, false, false, 0, 0, 0, 50},
      {"header only", 1436, 64, false, false, 0, 0, 0, 0},
      {"shorter than the header", 1436, 63, false, false, 0, 0, kConfigFileNotConfig, 0},
      {"magic", 1436, 1500, true, false, 0, 0, kConfigFileNotConfig, 0},
      {"same model", 1436, 1500, false, true, 2, 9, 0, 1436},
      {"other model", 1436, 1500, false, true, 1, 9, kConfigFileOtherModel, 0},
      {"other variant", 1436, 1500, false, true, 2, 8, kConfigFileOtherModel, 0},
      {"other model offline", 1436, 1500, false, false, 1, 8, 0, 1436},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = FileFor(Pattern(3), 2, 9);
    Put32(file.data() + 12, uint32_t(c.length));
    if (c.badMagic) file[3] = 'X';
    // Seeds 3 and 100 differ by 97 at every index, so a kept byte cannot pass for a loaded one.
    const Bytes before = Pattern(100);
    Bytes image = before;
    // The -1 values must survive a refusal, as the outputs are written only on success.
    int32_t model = -1, variant = -1;
    EXPECT_EQ(
        ParseConfigFile(file.data(), c.fileBytes, image.data(), c.check, c.unitFamily, c.unitType, &model, &variant),
        c.result);
    for (size_t i = 0; i < image.size(); ++i) {
      const bool secret = (i >= 160 && i < 168) || (i >= 184 && i < 192);
      // Secret ranges keep the caller's bytes even inside the taken part, so loading a file does
      // not blank them with its zeros.
      const uint8_t want = i < c.taken && !secret ? file[64 + i] : before[i];
      ASSERT_EQ(image[i], want) << i;
    }
    EXPECT_EQ(model, c.result == 0 ? 2 : -1);
    EXPECT_EQ(variant, c.result == 0 ? 9 : -1);
  }
}

class ConfigFileDisk : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = kn_test::ScratchDir("config_file");
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    session_ = std::make_unique<DeviceSession>();
    Put32(session_->deviceInfo, 1);
    // Byte 217 is compared with the file's variant, and the first four bytes with its model.
    session_->deviceInfo[217] = 4;
  }
  std::string Path(const char* name) { return dir_ + "/" + name; }
  // A file that cannot be opened gives an empty vector, which equals no written file.
  Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
  std::unique_ptr<DeviceSession> session_;
};

TEST_F(ConfigFileDisk, WriteAndReadBack) {
  const Bytes image = Pattern(5);
  const std::string path = Path("unit.cfg");
  ASSERT_TRUE(WriteConfigFile(path, image.data(), 1, 4));
  EXPECT_EQ(Contents(path), FileFor(image, 1, 4));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  // The edit image starts with other bytes, so the check below can tell loaded bytes from kept
  // ones.
  Bytes kept = Pattern(77);
  std::memcpy(session_->imageEdit, kept.data(), kept.size());
  int32_t model = 0, variant = 0;
  ASSERT_EQ(ReadConfigFile(path, *session_, true, &model, &variant), 0);
  EXPECT_EQ(model, 1);
  EXPECT_EQ(variant, 4);
  for (size_t i = 0; i < image.size(); ++i) {
    const bool secret = (i >= 160 && i < 168) || (i >= 184 && i < 192);
    ASSERT_EQ(session_->imageEdit[i], secret ? kept[i] : image[i]) << i;
  }
  session_->deviceInfo[217] = 5;
  EXPECT_EQ(ReadConfigFile(path, *session_, true, nullptr, nullptr), kConfigFileOtherModel);
  EXPECT_EQ(ReadConfigFile(Path("missing.cfg"), *session_, false, nullptr, nullptr), kConfigFileCannotOpen);
}

// A save is built under the name plus ".tmp", so a failure before the replacement leaves the
// earlier file whole.
TEST_F(ConfigFileDisk, FailedWritesLeaveTheOldFile) {
  const std::string path = Path("old.cfg");
  ASSERT_TRUE(WriteConfigFile(path, Pattern(1).data(), 1, 4));
  const Bytes old = Contents(path);

  // The temporary file cannot be made.
  std::filesystem::create_directory(path + ".tmp");
  EXPECT_FALSE(WriteConfigFile(path, Pattern(2).data(), 1, 4));
  EXPECT_EQ(Contents(path), old);
  // The name must be free again for the symbolic link made below.
  std::filesystem::remove(path + ".tmp");

  EXPECT_FALSE(WriteConfigFile(Path("no/such/folder.cfg"), Pattern(2).data(), 1, 4));
#ifndef _WIN32
  // Every write is checked: a device that takes nothing fails the save.
  ASSERT_EQ(symlink("/dev/full", (path + ".tmp").c_str()), 0);
  EXPECT_FALSE(WriteConfigFile(path, Pattern(2).data(), 1, 4));
  EXPECT_EQ(Contents(path), old);
  // symlink_status looks at the link itself; following it would find the device and hide whether
  // the failed save removed its temporary name.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
#endif
}

}  // namespace
