/*
 * Defines the global state and a static object that initialises and frees its two lists; the state
 * is defined first, so it exists throughout that object's lifetime.
 */
#include "console/core/console_state.h"

namespace kn {

ConsoleState g_console{};

namespace {
// Runs before the application object and after everything else.
struct ListLifetime {
  ListLifetime() {
    ListInit(&g_console.WindowRegistry);
    ListInit(&g_console.SessionList);
  }
  ~ListLifetime() {
    ListFree(&g_console.WindowRegistry);
    ListFree(&g_console.SessionList);
  }
} g_listLifetime;
}  // namespace

void ClearConsoleState(ConsoleState& state) {
  // Saved because the assignment below nulls both mutex pointers.
  ListMutex* registry = state.WindowRegistry.mutex;
  ListMutex* sessions = state.SessionList.mutex;
  state = ConsoleState{};
  state.WindowRegistry.mutex = registry;
  state.SessionList.mutex = sessions;
}

}  // namespace kn
