/*
 * Checks string loading, message prompts and posted notifications of the framework against real
 * Windows resources and windows. The string and message tests run in a fixture that loads
 * LangEng.dll and makes it the MFC resource module, so an id resolves there; the message test also
 * puts a DialogDriver in place of the installed prompter. The notification test needs no fixture
 * and follows one heap block from the poster to the receiver.
 */
#include "framework/prompter.h"

#include <gtest/gtest.h>

#include "framework/app.h"
#include "framework/notify.h"
#include "framework/strings.h"
#include "framework/test_driver/test_driver.h"
#include "support/paths.h"

namespace {

class LangEngModule : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(kn_test::StageFile("LangEng.dll").c_str());
    ASSERT_NE(module_, nullptr);
    before_ = AfxGetResourceHandle();
    AfxSetResourceHandle(module_);
  }
  void TearDown() override {
    // The old handle goes back before the library is unloaded, so the resource handle does not
    // point at an unmapped module in between.
    AfxSetResourceHandle(before_);
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
  HINSTANCE before_ = nullptr;
};

TEST_F(LangEngModule, StringsComeFromTheCurrentResourceModule) {
  std::wstring s107 = fw::LoadResString(107);
  EXPECT_FALSE(s107.empty());
  EXPECT_EQ(fw::LoadResString(module_, 107), s107);
  EXPECT_TRUE(fw::LoadResString(9999).empty());  // no such id
  EXPECT_TRUE(fw::LoadResString(108).empty());   // same block, absent id
  wchar_t small[6];
  // Room for six characters means five of text and the terminator, and the return value counts
  // only the text.
  EXPECT_EQ(fw::LoadResString(107, small, 6), 5);
  EXPECT_EQ(std::wstring(small), s107.substr(0, 5));
  wchar_t none[4] = L"xyz";
  EXPECT_EQ(fw::LoadResString(9999, none, 4), 0);
  EXPECT_EQ(none[0], 0);
  AfxSetResourceHandle(nullptr);  // falls back to the program itself, which has no strings
  EXPECT_TRUE(fw::LoadResString(107).empty());
}

TEST_F(LangEngModule, MessagesGoThroughTheInstalledPrompterThenItIsRestored) {
  fw::Prompter* outer = &fw::GetPrompter();
  {
    fw::test::DialogDriver driver;
    EXPECT_NE(&fw::GetPrompter(), outer);
    driver.ExpectMessage(107, IDYES).ExpectMessage(0, IDNO);
    EXPECT_EQ(fw::MessageBoxById(107, MB_ICONERROR | MB_YESNO), IDYES);
    EXPECT_EQ(fw::MessageBoxText(L"free text", MB_YESNO), IDNO);
    ASSERT_EQ(driver.Messages().size(), 2u);
    EXPECT_EQ(driver.Messages()[0].text, fw::LoadResString(107));
    EXPECT_EQ(driver.Messages()[0].type, UINT(MB_ICONERROR | MB_YESNO));
    EXPECT_EQ(driver.Messages()[1].text, L"free text");
  }
  EXPECT_EQ(&fw::GetPrompter(), outer);
}

TEST(Notify, PostCarriesCodeAndCopyToTheWindow) {
  HWND w = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  auto* copy = new uint8_t[4]{1, 2, 3, 4};
  // lParam carries this very pointer, so after a successful post the receiver owns the block and
  // must release it with FreeNotifyData.
  ASSERT_TRUE(fw::PostNotify(w, 7, copy));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, w, fw::kNotifyMessage, fw::kNotifyMessage, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(msg.lParam), copy);
  fw::FreeNotifyData(msg.lParam);
  DestroyWindow(w);
  // A window that is gone: the post fails and the copy is freed there.
  EXPECT_FALSE(fw::PostNotify(w, 7, new uint8_t[4]));
  EXPECT_FALSE(fw::PostNotify(w, 7, nullptr));
}

}  // namespace
