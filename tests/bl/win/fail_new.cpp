/*
 * Replaces the program's global new and delete, so that one thread's allocations can be made to
 * fail.
 */
#include "fail_new.h"

#include <cstdlib>
#include <new>

thread_local bool kn_test::t_failNew = false;

void* operator new(std::size_t n) {
  void* p = kn_test::t_failNew ? nullptr : std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
