#pragma once
// The one place through which the programs ask the user something: message boxes by string
// id, the file open and save dialogs, the folder browser and the colour dialog. The system
// prompter shows the real Win32 dialogs; the test driver installs its own, which answers
// as the test scripted.
#include <windows.h>

#include <string>

namespace fw {

struct MessageRequest {
  HWND owner = nullptr;
  UINT stringId = 0;  // 0 when the text was given directly
  std::wstring text;
  std::wstring caption;
  UINT type = MB_OK;  // MB_ buttons and icon
};

enum class FileKind { Open, Save };

struct FileRequest {
  HWND owner = nullptr;
  FileKind kind = FileKind::Open;
  // Pairs of description and pattern separated by '|', e.g. "Configuration (*.cfg)|*.cfg|".
  std::wstring filter;
  std::wstring defaultExtension;  // without the dot; added to a typed name without one
  std::wstring initialName;
  std::wstring initialFolder;
  std::wstring title;        // empty: the system's
  DWORD flags = 0;           // further OFN_ flags
  bool askOverwrite = true;  // a save dialog asks before replacing a file
};

struct FolderRequest {
  HWND owner = nullptr;
  std::wstring title;
  // Where the browser starts (empty: the system's choice), and whether it offers an edit
  // box for typing a folder.
  std::wstring initialFolder{};
  bool editBox = false;
};

struct ColourRequest {
  HWND owner = nullptr;
  COLORREF initial = 0;
  std::wstring title{};  // empty: the system's
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Returns the button chosen (IDOK, IDCANCEL, IDYES, ...).
  virtual int Message(const MessageRequest& request) = 0;
  // Each returns true with the choice, false when cancelled. The defaults cancel.
  virtual bool ChooseFile(const FileRequest& request, std::wstring* path);
  virtual bool ChooseFolder(const FolderRequest& request, std::wstring* folder);
  virtual bool ChooseColour(const ColourRequest& request, COLORREF* colour);
};

// Calls MessageBoxW, GetOpenFileNameW / GetSaveFileNameW, SHBrowseForFolderW, ChooseColorW.
class SystemPrompter : public Prompter {
 public:
  int Message(const MessageRequest& request) override;
  bool ChooseFile(const FileRequest& request, std::wstring* path) override;
  bool ChooseFolder(const FolderRequest& request, std::wstring* folder) override;
  bool ChooseColour(const ColourRequest& request, COLORREF* colour) override;
};

Prompter& GetPrompter();
// Installs a prompter (null: the system prompter); returns the one installed before.
Prompter* SetPrompter(Prompter* prompter);

// Message box with the text of a string id of the current resource module.
int MessageBoxById(UINT stringId, UINT type = MB_OK, HWND owner = nullptr);
// File, folder and colour choices through the installed prompter.
bool PromptFile(const FileRequest& request, std::wstring* path);
bool PromptFolder(const FolderRequest& request, std::wstring* folder);
bool PromptColour(const ColourRequest& request, COLORREF* colour);
// Message box with a text of the caller's.
int MessageBoxText(const std::wstring& text, UINT type = MB_OK, HWND owner = nullptr);

}  // namespace fw
