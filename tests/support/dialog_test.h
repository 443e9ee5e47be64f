#pragma once
// Dialog tests under Wine: the driver's failures become gtest failures.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/test_driver.h"

namespace kn_test {

inline void GtestDialogFailure(const std::string& message) { ADD_FAILURE() << message; }

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() { fw::test::SetFailureSink(&GtestDialogFailure); }
};

// Collects the driver's failures instead, for tests that expect some.
class CapturedFailures {
 public:
  CapturedFailures() {
    List().clear();
    fw::test::SetFailureSink([](const std::string& m) { List().push_back(m); });
  }
  ~CapturedFailures() { fw::test::SetFailureSink(&GtestDialogFailure); }
  static std::vector<std::string>& List() {
    static std::vector<std::string> list;
    return list;
  }
};

}  // namespace kn_test
#endif
