// The .cfg file holds passwords and keys: it is created with an access list for its creator
// only. (Wine maps access lists to file modes, so the list is checked as it is handed over.)
#include <windows.h>
// After windows.h, which it needs.
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>

#include "common/win/file_replace_win.h"

namespace kn {
namespace {

std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  alignas(TOKEN_USER) BYTE buffer[256];
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size));
  CloseHandle(token);
  LPWSTR sid = nullptr;
  EXPECT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid));
  std::wstring out = sid ? sid : L"";
  LocalFree(sid);
  return out;
}

TEST(ConfigFileAccess, OnlyTheCurrentUserIsGrantedAccess) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(OwnerOnlyDescriptor(&sd));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0);  // nothing inherited from the folder
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
  ASSERT_TRUE(present && dacl);
  ASSERT_EQ(dacl->AceCount, 1);
  ACCESS_ALLOWED_ACE* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, reinterpret_cast<void**>(&ace)));
  EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(ace->Mask & FILE_ALL_ACCESS, DWORD(FILE_ALL_ACCESS));
  LPWSTR sid = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(&ace->SidStart, &sid));
  EXPECT_EQ(std::wstring(sid), CurrentUserSid());
  LocalFree(sid);
  LocalFree(sd);
}

}  // namespace
}  // namespace kn
