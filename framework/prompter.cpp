/*
 * Routes each question to the user through one replaceable object. The free functions build or
 * pass on a request and hand it to whatever GetPrompter returns: the built-in system prompter
 * until SetPrompter installs another. The system prompter translates a request into the matching
 * Win32 structure, runs the dialog and writes the caller's output only when the user accepted. The
 * installed pointer is a plain global and is not owned here, so whoever installs a prompter must
 * keep it alive until it is replaced.
 */
#include "framework/prompter.h"

#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "framework/app.h"
#include "framework/strings.h"

namespace fw {
namespace {
SystemPrompter g_system;
Prompter* g_prompter = nullptr;

// An empty caption, when there is no application object or name, gives a blank title bar; a null
// one would make MessageBoxW show its default error title.
std::wstring Caption() {
  CWinApp* app = AfxGetApp();
  return app && app->m_pszAppName ? app->m_pszAppName : L"";
}
}  // namespace

int SystemPrompter::Message(const MessageRequest& request) {
  // The active window stands in for a missing owner so that the box still disables the window the
  // user was working in.
  HWND owner = request.owner ? request.owner : GetActiveWindow();
  return MessageBoxW(owner, request.text.c_str(), request.caption.c_str(), request.type);
}

bool Prompter::ChooseFile(const FileRequest&, std::wstring*) { return false; }
bool Prompter::ChooseFolder(const FolderRequest&, std::wstring*) { return false; }
bool Prompter::ChooseColour(const ColourRequest&, COLORREF*) { return false; }

bool SystemPrompter::ChooseFile(const FileRequest& request, std::wstring* path) {
  // The filter's '|' separators become the terminators the dialog expects.
  std::vector<wchar_t> filter(request.filter.begin(), request.filter.end());
  for (wchar_t& ch : filter)
    if (ch == L'|') ch = 0;
  // The dialog reads strings until it meets an empty one, so the list must end in two terminators
  // even when the filter lacks its last '|'.
  filter.push_back(0);
  filter.push_back(0);
  // The zero fill terminates the initial name, since copy writes no terminator; a longer name is
  // cut to 32767 characters.
  std::vector<wchar_t> name(32768, 0);
  request.initialName.copy(name.data(), std::min(request.initialName.size(), name.size() - 1));
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = request.owner ? request.owner : GetActiveWindow();
  ofn.lpstrFilter = request.filter.empty() ? nullptr : filter.data();
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = DWORD(name.size());
  ofn.lpstrInitialDir = request.initialFolder.empty() ? nullptr : request.initialFolder.c_str();
  ofn.lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
  ofn.lpstrDefExt = request.defaultExtension.empty() ? nullptr : request.defaultExtension.c_str();
  // The request's flags are added to these, not used instead of them. Opening demands an existing
  // file, while saving asks about replacement only when askOverwrite is set.
  ofn.Flags = request.flags | OFN_EXPLORER | OFN_NOCHANGEDIR |
              (request.kind == FileKind::Open ? OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST
                                              : (request.askOverwrite ? OFN_OVERWRITEPROMPT : 0));
  BOOL ok = request.kind == FileKind::Open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
  // Cancelling and a dialog error both end here, with *path left as it was.
  if (!ok) return false;
  *path = name.data();
  return true;
}

namespace {
// Selects the request's initial folder once the browser is up.
int CALLBACK FolderBrowserStart(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
  // TRUE says that data is a path string, not an item id list; it is the lParam set in
  // BROWSEINFOW.
  if (msg == BFFM_INITIALIZED && data) SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}
}  // namespace

bool SystemPrompter::ChooseFolder(const FolderRequest& request, std::wstring* folder) {
  wchar_t display[MAX_PATH] = {};
  BROWSEINFOW bi{};
  bi.hwndOwner = request.owner ? request.owner : GetActiveWindow();
  bi.pszDisplayName = display;
  bi.lpszTitle = request.title.empty() ? nullptr : request.title.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | (request.editBox ? BIF_EDITBOX : 0);
  if (!request.initialFolder.empty()) {
    bi.lpfn = &FolderBrowserStart;
    bi.lParam = LPARAM(request.initialFolder.c_str());
  }
  LPITEMIDLIST item = SHBrowseForFolderW(&bi);
  if (!item) return false;
  wchar_t path[MAX_PATH] = {};
  BOOL ok = SHGetPathFromIDListW(item, path);
  // The item list belongs to the caller of the browser, so it is freed before the conversion
  // result is tested and neither return leaks it.
  CoTaskMemFree(item);
  if (!ok) return false;
  *folder = path;
  return true;
}

// The colour dialog's caption, set as it initialises.
static UINT_PTR CALLBACK ColourHook(HWND dialog, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    const auto* cc = reinterpret_cast<const CHOOSECOLORW*>(lp);
    // During WM_INITDIALOG lp points to the CHOOSECOLORW passed in, which is how the title reaches
    // this hook without a global.
    if (cc && cc->lCustData) SetWindowTextW(dialog, reinterpret_cast<const wchar_t*>(cc->lCustData));
  }
  // Zero leaves the message to the dialog's own handling.
  return 0;
}

bool SystemPrompter::ChooseColour(const ColourRequest& request, COLORREF* colour) {
  static COLORREF custom[16] = {};  // kept for the run, as users expect
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = request.owner ? request.owner : GetActiveWindow();
  cc.rgbResult = request.initial;
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  if (!request.title.empty()) {
    cc.Flags |= CC_ENABLEHOOK;
    cc.lpfnHook = ColourHook;
    // Only the pointer is passed; the request outlives the modal call, so the text stays valid
    // while the hook needs it.
    cc.lCustData = reinterpret_cast<LPARAM>(request.title.c_str());
  }
  if (!ChooseColorW(&cc)) return false;
  *colour = cc.rgbResult;
  return true;
}

bool PromptFile(const FileRequest& request, std::wstring* path) { return GetPrompter().ChooseFile(request, path); }
bool PromptFolder(const FolderRequest& request, std::wstring* folder) {
  return GetPrompter().ChooseFolder(request, folder);
}
bool PromptColour(const ColourRequest& request, COLORREF* colour) {
  return GetPrompter().ChooseColour(request, colour);
}

Prompter& GetPrompter() { return g_prompter ? *g_prompter : g_system; }

// Null comes back when the system prompter was in use, so passing the result in again restores the
// former state in either case.
Prompter* SetPrompter(Prompter* prompter) {
  Prompter* before = g_prompter;
  g_prompter = prompter;
  return before;
}

int MessageBoxById(UINT stringId, UINT type, HWND owner) {
  MessageRequest r;
  r.owner = owner;
  r.stringId = stringId;
  // The id and the loaded text both travel in the request, so a prompter can match on the id
  // without reading the text.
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

}  // namespace fw
