#pragma once
// Dialog tests under Wine. The driver reports its failures and the framework's faults as
// gtest failures; CapturedFailures collects them instead for tests that expect some.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/test_driver/test_driver.h"

namespace kn_test {

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() { fw::test::SetFailureSink(nullptr); }
};

// Collects the driver's failures instead, for tests that expect some.
class CapturedFailures {
 public:
  CapturedFailures() {
    List().clear();
    fw::test::SetFailureSink([](const std::string& m) { List().push_back(m); });
  }
  ~CapturedFailures() { fw::test::SetFailureSink(nullptr); }
  static std::vector<std::string>& List() {
    static std::vector<std::string> list;
    return list;
  }
};

}  // namespace kn_test
#endif
