#include "framework/prompter.h"

#include "framework/app.h"
#include "framework/strings.h"

namespace fw {
namespace {
SystemPrompter g_system;
Prompter* g_prompter = nullptr;

std::wstring Caption() {
  CWinApp* app = AfxGetApp();
  return app && app->m_pszAppName ? app->m_pszAppName : L"";
}
}  // namespace

int SystemPrompter::Message(const MessageRequest& request) {
  HWND owner = request.owner ? request.owner : GetActiveWindow();
  return MessageBoxW(owner, request.text.c_str(), request.caption.c_str(), request.type);
}

Prompter& GetPrompter() { return g_prompter ? *g_prompter : g_system; }

Prompter* SetPrompter(Prompter* prompter) {
  Prompter* before = g_prompter;
  g_prompter = prompter;
  return before;
}

int MessageBoxById(UINT stringId, UINT type, HWND owner) {
  MessageRequest r;
  r.owner = owner;
  r.stringId = stringId;
  r.text = LoadResString(stringId);
  r.caption = Caption();
  r.type = type;
  return GetPrompter().Message(r);
}

int MessageBoxText(const std::wstring& text, UINT type, HWND owner) {
  MessageRequest r;
  r.owner = owner;
  r.text = text;
  r.caption = Caption();
  r.type = type;
  return GetPrompter().Message(r);
}

ScriptedPrompter::ScriptedPrompter(int defaultAnswer) : defaultAnswer_(defaultAnswer) { previous_ = SetPrompter(this); }

ScriptedPrompter::~ScriptedPrompter() { SetPrompter(previous_); }

int ScriptedPrompter::Message(const MessageRequest& request) {
  messages.push_back(request);
  if (answers_.empty()) return defaultAnswer_;
  int a = answers_.front();
  answers_.pop_front();
  return a;
}

}  // namespace fw

int AfxMessageBox(UINT stringId, UINT type) { return fw::MessageBoxById(stringId, type); }
int AfxMessageBox(const wchar_t* text, UINT type) { return fw::MessageBoxText(text ? text : L"", type); }
