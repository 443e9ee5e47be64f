#pragma once
// One offline session on a fake protocol plug-in that records every command built, with its
// argument bytes as the builder would read them (pointer arguments followed).
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "console/sessions/sessions.h"

namespace kn_ops_test {

struct Built {
  int32_t command;
  std::vector<uint8_t> arg;
};

class OpsTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;
  std::vector<Built> Take();         // the builds so far, forgotten after
  static std::set<int32_t> refused;  // commands the fake will not build
  bool makeSession = true;           // SetUp makes one offline session

  kn::SessionServices services;
  kn::LockedList sessions;
  kn::DeviceSession* current = nullptr;
  kn::SessionRef session;
};

}  // namespace kn_ops_test
