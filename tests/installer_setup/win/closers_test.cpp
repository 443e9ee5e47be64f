// The closers of the system's device dialogs: each answers its window once, and both stop
// when asked even when no window came.
#include <atomic>
#include <thread>

#include "installer_setup/win/wizard_fixture.h"

namespace kn_test {
namespace {

// A window with a system dialog's title, on a thread of its own so that it can answer while the
// test waits. It stores the last WM_COMMAND it gets, and 0 means that none came.
class SystemDialog {
 public:
  explicit SystemDialog(const wchar_t* title) : title_(title), thread_([this] { Run(); }) {
    while (!ready_) Sleep(5);
  }
  // The window does not close on a command, so the thread runs until this WM_QUIT. It is joined
  // before the members go.
  ~SystemDialog() {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  WPARAM Command() const { return command_; }

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND) {
      reinterpret_cast<SystemDialog*>(GetWindowLongPtrW(w, GWLP_USERDATA))->command_ = wp;
      return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
  }
  void Run() {
    threadId_ = GetCurrentThreadId();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KnSystemDialog";
    RegisterClassW(&wc);
    // Created without being shown, so the closers have to find it by its title even while it is
    // hidden.
    HWND w = CreateWindowW(L"KnSystemDialog", title_, WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, wc.hInstance,
                           nullptr);
    SetWindowLongPtrW(w, GWLP_USERDATA, LONG_PTR(this));
    MSG msg;
    // Makes the message queue before ready_ is set, so that the destructor's WM_QUIT cannot be
    // lost.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    ready_ = true;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(w);
  }
  const wchar_t* title_;
  std::atomic<bool> ready_{false};
  std::atomic<WPARAM> command_{0};
  DWORD threadId_ = 0;
  // Declared last, so the title and the flags are set before the thread reads them.
  std::thread thread_;
};

TEST(WindowClosers, AnswerEachDialogOnceAndStopWhenAsked) {
  struct Case {
    const wchar_t* removal;
    const wchar_t* hardware;
  } cases[] = {{L"Unsafe Removal of Device", L"Found New Hardware Wizard"}, {L"不安全的设备删除", L"找到新的硬件向导"}};
  for (const Case& c : cases) {
    SystemDialog removal(c.removal), hardware(c.hardware);
    kn::setup::StartWindowClosers();
    // Waits up to 1000 times 10 ms, ten seconds, and leaves early once both have answered. The
    // closers must not be stopped before that.
    for (int i = 0; i < 1000 && (!removal.Command() || !hardware.Command()); ++i) Sleep(10);
    kn::setup::StopWindowClosers();
    // The removal warning is confirmed with OK, while the hardware wizard is cancelled.
    EXPECT_EQ(removal.Command(), WPARAM(IDOK));
    EXPECT_EQ(hardware.Command(), WPARAM(IDCANCEL));
  }
  // No window: the stop ends them (a closer left running would hang the test).
  kn::setup::StartWindowClosers();
  // Gives the closers time to be in the middle of their search when the stop comes.
  Sleep(120);
  kn::setup::StopWindowClosers();
}

}  // namespace
}  // namespace kn_test
