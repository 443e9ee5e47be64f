// The .cfg file byte for byte, its loads and failed writes; the event selection and the
// image comparisons a page write relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "common/bytes.h"
#include "legacy/console/config/config_file.h"

namespace konsol {
namespace {

using qlp::ConfigImage;
namespace fs = std::filesystem;

// Checks how a configuration image is saved and loaded, compared, merged after a write, and how
// events map to bits of its mask. The file tests write into a directory of their own and compare
// raw bytes; the others work on images in memory. Pattern gives them an image with recognisable
// contents: byte 1 holds the model plus one, so model 9 is stored as 10, and bytes 0, 2 and 3 stay
// zero. Byte 0 must be zero because a load clears the checksum there, and whole images are then
// compared.
ConfigImage Pattern(uint8_t model) {
  ConfigImage img{};
  for (size_t i = 4; i < qlp::kConfigImageSize; ++i) img.bytes[i] = uint8_t(i * 7 + 3);
  img.bytes[1] = uint8_t(model + 1);
  return img;
}

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so tests do not share files. Anything left by an interrupted
    // run is removed before the directory is made.
    dir_ = fs::temp_directory_path() /
           ("konsol_cfg_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::u16string Path(const char* name) const { return (dir_ / name).u16string(); }
  std::vector<uint8_t> Bytes(const char* name) const {
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream f(dir_ / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  void Put(const char* name, const std::vector<uint8_t>& bytes) const {
    std::ofstream f(dir_ / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  fs::path dir_;
};

TEST_F(ConfigFileTest, FileIsTheImageWithItsChecksumInByteZero) {
  const ConfigImage img = Pattern(9);
  ASSERT_TRUE(WriteConfigImage(Path("a.cfg"), img));
  const std::vector<uint8_t> bytes = Bytes("a.cfg");
  ASSERT_EQ(bytes.size(), 2336u);
  uint8_t sum = 0;
  // The checksum is the sum of bytes 1 to 2335 modulo 256; byte 0 is left out because it holds the
  // result.
  for (size_t i = 1; i < 2336; ++i) sum = uint8_t(sum + img.bytes[i]);
  EXPECT_EQ(bytes[0], sum);
  EXPECT_EQ(std::memcmp(bytes.data() + 1, img.bytes + 1, 2335), 0);
  EXPECT_FALSE(fs::exists(dir_ / "a.cfg.tmp"));
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "a.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds passwords and keys
#endif
  // Saving and loading again gives the same image (byte 0 is 0 in both).
  ConfigImage back = Pattern(9);
  // Clears bytes 4 to 103, so the comparison passes only if the load really fills them again.
  std::memset(back.bytes + 4, 0, 100);
  ASSERT_TRUE(ReadConfigImage(Path("a.cfg"), true, &back));
  EXPECT_EQ(std::memcmp(back.bytes, img.bytes, 2336), 0);
}

TEST_F(ConfigFileTest, LoadsAreBoundedAndCheckedOnline) {
  // The model is compared only online, against the image being loaded into, which is model 9 in
  // each case. Fewer than 4 bytes are refused even offline.
  struct Case {
    const char* what;
    size_t size;
    uint8_t fileModel;
    bool online;
    bool loaded;
  };
  const Case cases[] = {
      {"same model online", 2336, 9, true, true},
      {"other model online", 2336, 3, true, false},
      {"other model offline", 2336, 3, false, true},
      {"longer file", 5000, 9, true, true},
      {"100 bytes", 100, 9, true, true},
      {"4 bytes", 4, 9, true, true},
      {"3 bytes", 3, 9, false, false},
      {"empty", 0, 9, false, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file(c.size);
    // Wraps at 256 and differs from the pattern where it counts: byte 4 is 0xA4 here and 0x1F in
    // the destination.
    for (size_t i = 0; i < c.size; ++i) file[i] = uint8_t(0xA0 + i);
    if (c.size > 3) {
      file[0] = 0x5A;  // a wrong checksum is not verified
      file[1] = uint8_t(c.fileModel + 1);
      file[2] = file[3] = 0;
    }
    Put("in.cfg", file);
    ConfigImage dest = Pattern(9);
    const ConfigImage before = dest;
    EXPECT_EQ(ReadConfigImage(Path("in.cfg"), c.online, &dest), c.loaded) << c.what;
    if (!c.loaded) {
      // A refused load must not leave a partly changed image.
      EXPECT_EQ(std::memcmp(dest.bytes, before.bytes, 2336), 0) << c.what;
      continue;
    }
    // 5000 bytes are cut to 2336. With 100 bytes, bytes 1 to 99 come from the file and bytes 100
    // to 2335 keep what the destination held.
    const size_t took = std::min<size_t>(c.size, 2336);
    EXPECT_EQ(dest.bytes[0], 0) << c.what;
    EXPECT_EQ(std::memcmp(dest.bytes + 1, file.data() + 1, took - 1), 0) << c.what;
    EXPECT_EQ(std::memcmp(dest.bytes + took, before.bytes + took, 2336 - took), 0) << c.what;
  }
  ConfigImage dest{};
  EXPECT_FALSE(ReadConfigImage(Path("missing.cfg"), false, &dest));
}

TEST_F(ConfigFileTest, AFailedWriteLeavesTheOldFile) {
  const ConfigImage old = Pattern(1);
  ASSERT_TRUE(WriteConfigImage(Path("keep.cfg"), old));
  const std::vector<uint8_t> before = Bytes("keep.cfg");
  // The temporary file cannot be made: the old file stays whole.
  fs::create_directories(dir_ / "keep.cfg.tmp");
  // A directory occupies the temporary name, so no file can be opened there.
  EXPECT_FALSE(WriteConfigImage(Path("keep.cfg"), Pattern(2)));
  EXPECT_EQ(Bytes("keep.cfg"), before);
  EXPECT_FALSE(WriteConfigImage(u"", old));
  EXPECT_FALSE(WriteConfigImage(Path("no-such-folder/x.cfg"), old));
  // A path over 260 characters is refused, never cut to a different file.
  std::u16string longPath = Path("");
  // Pads the path to exactly 261 characters, one over the limit; the 260-character prefix below is
  // still accepted.
  longPath += std::u16string(261 - longPath.size(), u'x');
  EXPECT_FALSE(IsConfigFilePath(longPath));
  EXPECT_FALSE(WriteConfigImage(longPath, old));
  EXPECT_TRUE(IsConfigFilePath(longPath.substr(0, 260)));
  ConfigImage dest{};
  EXPECT_FALSE(ReadConfigImage(longPath, false, &dest));
}

TEST(ConfigImageCompare, ReferenceAndEventMask) {
  ConfigImage a{}, b{};
  EXPECT_FALSE(ReferenceTextChanges(a, b));
  // One UTF-16 character makes the reference text non-empty. The comparison has a direction: the
  // second image must bring a new text.
  kn::Put16(b.bytes + 967, u'R');
  EXPECT_TRUE(ReferenceTextChanges(a, b));
  EXPECT_FALSE(ReferenceTextChanges(b, a));  // cleared: not a new reference
  EXPECT_FALSE(EventMasksDiffer(a, b));
  // The mask starts at byte 919 and has 16 bytes, so 934 is its last one, and a copy that stopped
  // short would fail.
  b.bytes[934] = 1;
  EXPECT_TRUE(EventMasksDiffer(a, b));
  CopyEventMask(b, a);
  EXPECT_FALSE(EventMasksDiffer(a, b));
  EXPECT_EQ(a.bytes[934], 1);
  // Only the mask is copied; the reference text in b stays behind.
  EXPECT_EQ(a.bytes[967], 0);
}

TEST(ConfigImageCompare, AConfirmationAppliesOnlyThatPagesChanges) {
  ConfigImage opened{};
  opened.bytes[684] = 3;
  ConfigImage written = opened;
  written.bytes[684] = 5;                // this page's edit
  kn::Put16(written.bytes + 346, u'p');  // a password the page set
  written.bytes[919] = 0xFF;             // the mask goes with its own command
  ConfigImage unit = opened;
  unit.bytes[900] = 80;  // changed since the page opened (an earlier write, a re-read)
  // Takes over the fields that differ between opened and written, and leaves the rest of unit
  // alone. Byte 684 goes from 3 to 5, while byte 900 keeps its 80 although both page images hold 0
  // there.
  ApplyWrittenFields(opened, written, unit);
  EXPECT_EQ(unit.bytes[684], 5);
  EXPECT_EQ(unit.bytes[346], 'p');
  EXPECT_EQ(unit.bytes[900], 80);
  EXPECT_EQ(unit.bytes[919], 0);
  // A text equal as text but with a different tail is not a change.
  ConfigImage tail = opened;
  // The text at 346 is empty, so this byte lies after its terminator.
  tail.bytes[346 + 10] = 0x41;
  ConfigImage untouched = unit;
  ApplyWrittenFields(opened, tail, untouched);
  EXPECT_EQ(std::memcmp(untouched.bytes, unit.bytes, 2336), 0);
}

TEST(EventSelection, TableBitsAndLabels) {
  std::vector<uint32_t> ids;
  for (const EventRow& r : kEventSelectionTable) ids.push_back(r.id);
  std::sort(ids.begin(), ids.end());
  // Once sorted, equal ids would be neighbours, so finding none proves that no id is used twice.
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(kEventSelectionTable[0].id, 2u);
  // The rows are not in id order: 36 different ids could not rise from 2 to 30.
  EXPECT_EQ(kEventSelectionTable[35].id, 30u);
  EXPECT_EQ(kEventSelectionTable[52].name, 859u);

  ConfigImage img{};
  // A set bit disables an event. Id n is bit (n - 1) % 8 of byte 919 + (n - 1) / 8, so id 31 is
  // bit 6 of byte 3 and id 33 is bit 0 of byte 4.
  SetEventRowEnabled(img, 52, false);   // events 31 to 36
  EXPECT_EQ(img.bytes[919 + 3], 0xC0);  // ids 31, 32: bits 6, 7 of byte 3
  EXPECT_EQ(img.bytes[919 + 4], 0x0F);  // ids 33 to 36
  EXPECT_FALSE(IsEventRowEnabled(img, 52));
  // Events 32 to 36 remain disabled, yet the row reads as enabled because only its first event
  // decides.
  SetEventDisabled(img, 31, false);
  EXPECT_TRUE(IsEventRowEnabled(img, 52));  // the row shows event 31
  SetEventRowEnabled(img, 0, false);        // id 2
  EXPECT_EQ(img.bytes[919], 0x02);
  // 95 / 8 is 11 with remainder 7, hence bit 7 of byte 11.
  SetEventRowEnabled(img, 51, false);  // id 96
  EXPECT_EQ(img.bytes[919 + 11], 0x80);
  SetEventDisabled(img, 129, true);  // beyond the mask: ignored
  SetEventDisabled(img, 0, true);
  // Ids run from 1 to 128. Id 129 would land in the byte after the mask and id 0 before it, so
  // both neighbours must stay zero.
  EXPECT_EQ(img.bytes[919 + 16], 0);
  EXPECT_EQ(img.bytes[918], 0);

  EXPECT_EQ(EventRowLabel(0, u"Eventos", u"Ignição:"), u" Eventos(2)  -  Ignição:");
  EXPECT_EQ(EventRowLabel(52, u"Eventos", u"Saídas:"), u" Eventos(31-36)  -  Saídas:");
  // Row 53 has no entry to label, so the result is empty.
  EXPECT_EQ(EventRowLabel(53, u"Eventos", u"x"), u"");
}

}  // namespace
}  // namespace konsol
