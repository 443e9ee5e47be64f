#pragma once
// What the point and id-list dialogs share on Windows: paths in the ANSI code page, file
// prompts, texts between the rules' UTF-16 and the controls.
#include <windows.h>

#include <optional>
#include <string>

#include "framework/prompter.h"
#include "framework/strings.h"

namespace konsol {

// The path in the ANSI code page, or none when it has no exact form there within 260
// characters: such a name is refused, never cut or changed into another one.
inline std::optional<std::string> AnsiPathOf(const std::wstring& path) {
  if (path.empty()) return std::nullopt;
  BOOL lossy = FALSE;
  const int n =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), int(path.size()), nullptr, 0, nullptr, &lossy);
  if (n <= 0 || n >= MAX_PATH || lossy) return std::nullopt;
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), int(path.size()), out.data(), n, nullptr, &lossy);
  if (lossy) return std::nullopt;
  return out;
}

// A file prompt; false when cancelled.
inline bool AskPath(HWND owner, bool save, const wchar_t* filter, const wchar_t* extension, std::wstring* path,
                    const std::wstring& name = {}) {
  fw::FileRequest r;
  r.owner = owner;
  r.kind = save ? fw::FileKind::Save : fw::FileKind::Open;
  r.filter = filter;
  r.defaultExtension = extension;
  r.initialName = name;
  return fw::PromptFile(r, path) && !path->empty();
}

inline std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
inline std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }
inline std::u16string ResText(UINT id) { return U(fw::LoadResString(id)); }

}  // namespace konsol
