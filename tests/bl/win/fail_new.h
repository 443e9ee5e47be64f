#pragma once
// Makes operator new fail on the calling thread while an instance lives, to show that a
// failed allocation stays inside the plug-in's slots.
namespace kn_test {
extern thread_local bool t_failNew;
struct FailNew {
  FailNew() { t_failNew = true; }
  ~FailNew() { t_failNew = false; }
};
}  // namespace kn_test
