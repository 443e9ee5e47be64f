// The serial-port map read from a key of the test's own.
#include "common/win/serial_comm_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const wchar_t kKey[] = L"Software\\kn-test\\common-serialcomm";

class SerialCommRead : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    kn::SetSerialCommKey(HKEY_CURRENT_USER, kKey);
  }
  void TearDown() override {
    kn::SetSerialCommKey(nullptr, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
  }
  static void Add(const std::wstring& name, const std::wstring& data, DWORD type = REG_SZ) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                   DWORD((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
};

TEST_F(SerialCommRead, ValuesBeyondTheLimitsArePassedOverAndTheRestStillCount) {
  EXPECT_TRUE(kn::ReadSerialComm().empty());  // no key
  const std::wstring longest = L"\\Device\\B" + std::wstring(kn::kSerialCommNameChars - 9, L'n');
  // Names sort before the ports, so a reader that stopped there would list none.
  Add(L"\\Device\\A" + std::wstring(kn::kSerialCommNameChars, L'x'), L"COM2");
  Add(L"\\Device\\Aa", L"COM123456789");  // data over 20 bytes
  Add(L"\\Device\\Ab", L"COM3", REG_BINARY);
  Add(longest, L"COM4");
  Add(L"\\Device\\Serial0", L"COM1");
  Add(L"\\Device\\USBSER000", L"COM123456");  // 20 bytes with the terminator
  std::vector<kn::SerialCommValue> values = kn::ReadSerialComm();
  std::vector<std::u16string> data;
  for (const auto& v : values) data.push_back(v.data);
  std::sort(data.begin(), data.end());
  EXPECT_EQ(data, (std::vector<std::u16string>{u"COM1", u"COM123456", u"COM4"}));
  bool sawLongest = false;
  for (const auto& v : values) sawLongest |= v.name == std::u16string(longest.begin(), longest.end());
  EXPECT_TRUE(sawLongest);

  int visited = 0;
  kn::VisitSerialComm([&](const kn::SerialCommValue&) { return ++visited < 2; });
  EXPECT_EQ(visited, 2);  // the visit ends when asked
}

}  // namespace
