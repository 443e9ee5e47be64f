#pragma once
// Dialog tests of the legacy console: its templates come from res_lus, loaded once and made
// the resource module for each test.
#include <gtest/gtest.h>
#include <windows.h>

#include "framework/app.h"
#include "support/paths.h"

namespace konsol_test {

class ResLusDialogTest : public ::testing::Test {
 protected:
  // Derived fixtures call these first and last: ASSERT_NO_FATAL_FAILURE(ResLusDialogTest::SetUp()).
  void SetUp() override {
    ASSERT_NE(Module(), nullptr);
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(Module());
  }
  void TearDown() override { AfxSetResourceHandle(old_); }
  static HMODULE Module() {
    static HMODULE module = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    return module;
  }

 private:
  HINSTANCE old_ = nullptr;
};

}  // namespace konsol_test
