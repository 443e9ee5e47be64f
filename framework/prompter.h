#pragma once
// The one place through which the programs ask the user something: message boxes by string
// id (and later the file, folder and colour dialogs). The system prompter shows the real
// Win32 boxes; tests install a scripted one that records every request and answers it.
#include <windows.h>

#include <deque>
#include <string>
#include <vector>

namespace fw {

struct MessageRequest {
  HWND owner = nullptr;
  UINT stringId = 0;  // 0 when the text was given directly
  std::wstring text;
  std::wstring caption;
  UINT type = MB_OK;  // MB_ buttons and icon
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Returns the button chosen (IDOK, IDCANCEL, IDYES, ...).
  virtual int Message(const MessageRequest& request) = 0;
};

// Calls MessageBoxW.
class SystemPrompter : public Prompter {
 public:
  int Message(const MessageRequest& request) override;
};

Prompter& GetPrompter();
// Installs a prompter (null: the system prompter); returns the one installed before.
Prompter* SetPrompter(Prompter* prompter);

// Message box with the text of a string id of the current resource module.
int MessageBoxById(UINT stringId, UINT type = MB_OK, HWND owner = nullptr);
// Message box with a text of the caller's.
int MessageBoxText(const std::wstring& text, UINT type = MB_OK, HWND owner = nullptr);

// Records every request and answers from a queue, then with a default answer. Installed
// for its lifetime.
class ScriptedPrompter : public Prompter {
 public:
  explicit ScriptedPrompter(int defaultAnswer = IDOK);
  ~ScriptedPrompter() override;
  ScriptedPrompter(const ScriptedPrompter&) = delete;
  ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

  void QueueAnswer(int answer) { answers_.push_back(answer); }
  int Message(const MessageRequest& request) override;

  std::vector<MessageRequest> messages;

 private:
  int defaultAnswer_;
  std::deque<int> answers_;
  Prompter* previous_;
};

}  // namespace fw

// The class library's familiar entry points, through the prompter.
int AfxMessageBox(UINT stringId, UINT type = MB_OK);
int AfxMessageBox(const wchar_t* text, UINT type = MB_OK);
